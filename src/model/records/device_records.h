#pragma once

#include <string>
#include <vector>

#include "model/records/macro_step.h"

struct HmiVendorOption {
    std::string key;
    std::string value;

    bool operator==(const HmiVendorOption&) const = default;
};

// One PLC connection. Equality covers every field, the runtime status included; the runtime
// write target clears the two runtime fields of its copy so that only settings are compared.
struct HmiDevice {
    int id = 1;
    std::string name = "PLC 1";
    bool enabled = true;
    int profile = 0;
    std::string driver_id;
    std::vector<HmiVendorOption> vendor_options;
    std::string model;
    std::string firmware;
    bool field_write_validated = false;
    std::string field_validation_record;
    std::string field_validation_fingerprint;
    std::string field_validation_machine_proof;
    int transport = 0;
    std::string host = "192.168.1.10";
    int tcp_port = 502;
    std::string serial_port = "COM1";
    int baud = 19200;
    int data_bits = 8;
    int parity = 2;
    int stop_bits = 1;
    int station = 1;
    int timeout_ms = 500;
    int poll_ms = 100;
    bool opc_allow_unsecured = false;
    int opc_security_mode = 0;
    std::string opc_certificate;
    std::string opc_private_key;
    std::string opc_trusted_server;
    std::string opc_application_uri = "urn:varodir:hmi";
    std::string opc_username;
    std::string opc_password_protected;
    int s7_rack = 0;
    int s7_slot = 1;
    int native_network = 0;
    int native_node = 0;
    int native_unit = 0;
    int local_network = 0;
    int local_node = 0;
    int local_unit = 0;
    HmiMacroStep on_online;
    HmiMacroStep on_offline;

    // Runtime, kept by the runtime engine; never written.
    std::string status_text = "未连接";
    bool online = false;

    // The on-site acceptance holds for exactly these settings and this user; defined with the
    // field-write rules of the communication subsystem.
    bool IsFieldWriteApproved() const;

    bool operator==(const HmiDevice&) const = default;
};
