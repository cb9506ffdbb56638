#pragma once

// The Modbus master library: status codes, settings records, factories, codecs and the
// client with its client port.
#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_codecs.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "modbus/modbus_status.h"
