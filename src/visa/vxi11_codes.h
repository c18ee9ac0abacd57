#pragma once
/* Flag, reason and error numbers of the VXI-11 core channel. */

enum {
    VXI11_FLAG_WAITLOCK = 0x01,
    VXI11_FLAG_END = 0x08,
    VXI11_FLAG_TERMCHRSET = 0x80,
};

enum {
    VXI11_REASON_REQCNT = 0x01, /* requestSize bytes returned */
    VXI11_REASON_CHR = 0x02,    /* the termination character was read */
    VXI11_REASON_END = 0x04,    /* the message ended */
};

enum {
    VXI11_ERR_NONE = 0,
    VXI11_ERR_SYNTAX = 1,
    VXI11_ERR_NOT_ACCESSIBLE = 3,
    VXI11_ERR_INVALID_LINK = 4,
    VXI11_ERR_PARAMETER = 5,
    VXI11_ERR_NO_CHANNEL = 6,
    VXI11_ERR_NOT_SUPPORTED = 8,
    VXI11_ERR_OUT_OF_RESOURCES = 9,
    VXI11_ERR_LOCKED = 11,
    VXI11_ERR_NO_LOCK = 12,
    VXI11_ERR_IO_TIMEOUT = 15,
    VXI11_ERR_IO = 17,
    VXI11_ERR_INVALID_ADDRESS = 21,
    VXI11_ERR_ABORT = 23,
    VXI11_ERR_CHANNEL_EXISTS = 29,
};
