/*
 * Loads the client certificate, private key and trusted server certificate of an OPC UA device
 * into memory. Each path is opened, checked through its descriptor and read; the first failure
 * becomes a message naming the file, the account and the reason. The same reading serves
 * connecting and checking the settings.
 */
#include "comm/opc_security_files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/records/device_records.h"
#include "platform/owners_file_read.h"
#include "platform/whole_transfer_posix.h"

namespace hmi {
namespace {

constexpr std::uintmax_t kMaxSecurityFileBytes = 2u * 1024 * 1024;

// Empty when read, else why not.
std::string ReadSecurityFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return "未配置";
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, before fstat can refuse
    // it.
    const platform::OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0) return std::strerror(errno);
    struct stat info {};
    // Checking the open descriptor, not the path, means the file judged is the file read.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return "不是普通文件";
    if (info.st_size == 0 || static_cast<std::uintmax_t>(info.st_size) > kMaxSecurityFileBytes)
        return "为空或超过 2 MiB";
    std::string read;
    if (!platform::ReadMeasuredFile(file.fd, read, static_cast<std::size_t>(info.st_size))) return "读取失败";
    bytes.assign(read.begin(), read.end());
    // Once copied out, the string may still hold a private key, so it is overwritten before being
    // freed.
    OPENSSL_cleanse(read.data(), read.size());
    return {};
}

}  // namespace

bool ReadOpcSecurityFiles(const HmiDevice& device, OpcSecurityFiles& files, std::string& problem) {
    struct Part {
        const char* what;
        // A reference into `files`, so reading a part fills the caller's struct directly.
        const std::string& path;
        std::vector<std::uint8_t>& bytes;
    };
    const Part parts[] = {{"客户端证书", device.opc_certificate, files.certificate},
                          {"客户端私钥", device.opc_private_key, files.private_key},
                          {"受信服务器证书", device.opc_trusted_server, files.trusted_server}};
    for (const Part& part : parts) {
        const std::string why = ReadSecurityFile(part.path, part.bytes);
        if (why.empty()) continue;
        problem = std::string("OPC UA ") + part.what + " " + part.path + " 当前系统用户 " +
                  platform::AccountName(::geteuid()) + " 无法读取（" + why +
                  "）：运行账户须能进入其所在目录并读取它，例如把它放在团队目录中，属组设为 rididod、权限 0640";
        return false;
    }
    return true;
}

std::string OpcSecurityFilesProblem(const HmiDevice& device) {
    OpcSecurityFiles files;
    std::string problem;
    ReadOpcSecurityFiles(device, files, problem);
    // The key may have been loaded even if a later file failed.
    OPENSSL_cleanse(files.private_key.data(), files.private_key.size());
    return problem;
}

}  // namespace hmi
