/*
 * Gives the application tests a program model wired to the real device session factory.
 */
#pragma once

#include <memory>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/project/project_model_test_support.h"
#include "support/login_required_config.h"

inline std::unique_ptr<RuntimeHmi> MakeHmi() { return std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession); }
