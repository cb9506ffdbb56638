#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_programs.h"

// A certificate authority and a server certificate for 127.0.0.1 that it signed, made with the
// openssl command; `<name>-ca.pem`, `<name>-server.pem`, `<name>-server.key` in `folder`.
inline bool MakeServerCertificate(const std::filesystem::path& folder, const std::string& name) {
    const std::string base = (folder / name).string();
    const std::string quiet = " >/dev/null 2>&1";
    const std::string commands =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name + " test CA' -keyout '" + base +
        "-ca.key' -out '" + base + "-ca.pem'" + quiet +
        " && openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout '" + base + "-server.key' -out '" +
        base + "-server.csr'" + quiet + " && printf 'subjectAltName=IP:127.0.0.1\\n' > '" + base +
        "-san.ext' && openssl x509 -req -in '" + base + "-server.csr' -CA '" + base + "-ca.pem' -CAkey '" + base +
        "-ca.key' -CAcreateserial -days 2 -extfile '" + base + "-san.ext' -out '" + base + "-server.pem'" + quiet;
    return std::system(MarkedCommand(commands).c_str()) == 0;
}

// A mosquitto password file holding one user.
inline bool MakePasswordFile(const std::filesystem::path& file, const std::string& user, const std::string& password) {
    const std::string command =
        "mosquitto_passwd -b -c '" + file.string() + "' '" + user + "' '" + password + "' >/dev/null 2>&1";
    return std::system(MarkedCommand(command).c_str()) == 0;
}
