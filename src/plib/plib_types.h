#pragma once
// Device vocabulary shared by every layer. The numeric values are part of the
// wire and file formats (set-up files store them, instruments send them back).

#include <cstdint>

enum plib_ch_t : std::int32_t {
    PLIB_CH_1 = 0,
    PLIB_CH_2 = 1,
    PLIB_CH_3 = 2,
    PLIB_CH_4 = 3,
};

enum plib_switch_t : std::int32_t {
    PLIB_SWITCH_OFF = 0,
    PLIB_SWITCH_ON = 1,
};

// Not contiguous: the values are the instruments' own work-mode codes.
enum plib_work_mode_t : std::int32_t {
    PLIB_WORK_MODE_INDEPENDENT = 0,
    PLIB_WORK_MODE_SERIES = 1,
    PLIB_WORK_MODE_PARALLEL = 2,
    PLIB_WORK_MODE_M_INDEPEN = 3,
    PLIB_WORK_MODE_SLAVE = 4,
    PLIB_WORK_MODE_MASTER = 5,
    PLIB_WORK_MODE_S_SERIES = 16,
    PLIB_WORK_MODE_S_PAREL = 17,
    PLIB_WORK_MODE_M_SERIES = 32,
    PLIB_WORK_MODE_M_PAREL_1 = 33,
    PLIB_WORK_MODE_M_PAREL_2 = 34,
};

enum plib_sense_mode_t : std::int32_t {
    PLIB_SENSE_MODE_2W = 0,
    PLIB_SENSE_MODE_4W = 1,
};

enum plib_priority_t : std::int32_t {
    PLIB_PRIORITY_CC = 0,
    PLIB_PRIORITY_CV = 1,
};

enum plib_slope_mode_t : std::int32_t {
    PLIB_SLOPE_MODE_FAST = 0,
    PLIB_SLOPE_MODE_SLOPE = 1,
};

enum plib_kvr_series_t : std::int32_t {
    PLIB_KVR_SERIES_NONE = 0,  // also "all series" for listing operations
    PLIB_KVR_SERIES_PSEUDO = 1,  // the generic commander and the boot-mode instrument
    PLIB_KVR_SERIES_LYNX = 2,
    PLIB_KVR_SERIES_RESERVED = 3,  // no models belong to it
    PLIB_KVR_SERIES_ORCA = 4,
    PLIB_KVR_SERIES_PUMA = 5,
    PLIB_KVR_SERIES_RAVEN = 6,
    PLIB_KVR_SERIES_WREN = 7,
};

// The thousands group of a model number tells its series.
enum plib_kvr_model_t : std::int32_t {
    PLIB_KVR_MODEL_NONE = 0,
    PLIB_KVR_MODEL_COMMANDER = 1,
    PLIB_KVR_MODEL_BOOTLOADER = 2,
    PLIB_KVR_MODEL_LYNX_A = 1000,
    PLIB_KVR_MODEL_LYNX_A_V = 1001,
    PLIB_KVR_MODEL_LYNX_B = 1002,
    PLIB_KVR_MODEL_LYNX_B_V = 1003,
    PLIB_KVR_MODEL_ORCA_A = 3000,
    PLIB_KVR_MODEL_ORCA_B = 3003,
    PLIB_KVR_MODEL_ORCA_B_V = 3004,
    PLIB_KVR_MODEL_ORCA_B_W = 3005,
    PLIB_KVR_MODEL_PUMA_A = 4000,
    PLIB_KVR_MODEL_PUMA_B = 4001,
    PLIB_KVR_MODEL_PUMA_C = 4002,
    PLIB_KVR_MODEL_RAVEN_A = 5000,
    PLIB_KVR_MODEL_RAVEN_B = 5001,
    PLIB_KVR_MODEL_RAVEN_C = 5002,
    PLIB_KVR_MODEL_RAVEN_D = 5003,
    PLIB_KVR_MODEL_RAVEN_E = 5004,
    PLIB_KVR_MODEL_RAVEN_F = 5005,
    PLIB_KVR_MODEL_RAVEN_G = 5006,
    PLIB_KVR_MODEL_RAVEN_H = 5007,
    PLIB_KVR_MODEL_RAVEN_I = 5008,
    PLIB_KVR_MODEL_RAVEN_J = 5009,
    PLIB_KVR_MODEL_RAVEN_K = 5010,
    PLIB_KVR_MODEL_RAVEN_L = 5011,
    PLIB_KVR_MODEL_RAVEN_M = 5012,
    PLIB_KVR_MODEL_RAVEN_N = 5013,
    PLIB_KVR_MODEL_RAVEN_O = 5014,
    PLIB_KVR_MODEL_RAVEN_P = 5015,
    PLIB_KVR_MODEL_WREN_B = 6000,
    PLIB_KVR_MODEL_WREN_A = 6001,
    PLIB_KVR_MODEL_WREN_C = 6002,
};

// What the remote service tells its owner.
enum plib_remote_notify_t : std::int32_t {
    PLIB_REMOTE_NOTIFY_COMM_FAILED = 0,  // communication failed repeatedly
};
