/*
 * Declares the C interface of the VISA layer: fixed-width types, status codes whose sign separates
 * errors from completions, attribute and constant identifiers, and the calls with C linkage. A
 * client opens the default resource manager, finds or names a resource and opens a session on it
 * through that manager. It then reads, writes and sets attributes on the session, and closes the
 * session and the manager with viClose.
 */
#ifndef CORVANE_VISA_H
#define CORVANE_VISA_H
/*
 * Corvane's VISA layer: the calls of the published VISA standard that the
 * program and common VISA clients use, with the standard's types, constants
 * and C ABI. Resources: TCPIP INSTR (VXI-11), TCPIP SOCKET and USB INSTR
 * (Linux usbtmc). All calls may be made from any thread.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The widths are fixed through stdint.h instead of int or long, whose sizes differ between
   platforms. */
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef uint64_t ViUInt64;
typedef char ViChar;
typedef unsigned char ViByte;
/* ViBoolean is 16 bits wide, not a C++ bool, so it crosses the C ABI unchanged. */
typedef ViUInt16 ViBoolean;
/* Because it is signed, a status below 0 is an error, and 0 or above is success or a warning. */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
/* Sessions and find lists are both ViObject, which is why viClose and viGetAttribute take any of
   them. */
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
typedef ViUInt32 ViEventType;
typedef ViUInt32 ViVersion;
/* 64 bits wide on 64-bit platforms, as the standard requires. */
typedef uintptr_t ViAttrState;

/* The plain string types are writable buffers, and calls that only read a name take the Const
   forms. */
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViByte* ViPBuf;
typedef ViUInt32* ViPUInt32;
typedef ViUInt16* ViPUInt16;
typedef ViInt16* ViPInt16;
typedef ViSession* ViPSession;
typedef ViFindList* ViPFindList;
typedef void* ViAddr;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
/* This is the size of the desc arrays that viFindRsrc and viFindNext fill. */
#define VI_FIND_BUFLEN 256
#define VI_SPEC_VERSION 0x00500800UL

/* Completion codes. */
#define VI_SUCCESS ((ViStatus)0)
/* These positive codes are successes with detail: a caller that treats anything but VI_SUCCESS as
   failure would reject a read that ended on the termination character. */
#define VI_SUCCESS_EVENT_EN ((ViStatus)0x3FFF0002L)
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003L)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004L)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005L)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006L)

/* Warnings: completion codes too. */
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085L)

/* Error codes: negative when seen as ViStatus. */
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000UL)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EUL)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000FUL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010UL)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011UL)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012UL)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013UL)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016UL)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DUL)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EUL)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FUL)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026UL)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027UL)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030UL)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CUL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067UL)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071UL)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078UL)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009EUL)
#define VI_ERROR_INTF_NUM_NCONFIG ((ViStatus)0xBFFF00A5UL)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)

/* Attributes. */
#define VI_ATTR_RSRC_CLASS 0xBFFF0001UL
/* Values are read with viGetAttribute into storage of the attribute's own type, and set through
   the pointer-wide ViAttrState. */
#define VI_ATTR_RSRC_NAME 0xBFFF0002UL
#define VI_ATTR_RSRC_IMPL_VERSION 0x3FFF0003UL
#define VI_ATTR_SEND_END_EN 0x3FFF0016UL
#define VI_ATTR_TERMCHAR 0x3FFF0018UL
#define VI_ATTR_TMO_VALUE 0x3FFF001AUL
#define VI_ATTR_IO_PROT 0x3FFF001CUL
#define VI_ATTR_SUPPRESS_END_EN 0x3FFF0036UL
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038UL
#define VI_ATTR_RM_SESSION 0x3FFF00C4UL
#define VI_ATTR_MANF_ID 0x3FFF00D9UL
#define VI_ATTR_MODEL_CODE 0x3FFF00DFUL
#define VI_ATTR_RSRC_SPEC_VERSION 0x3FFF0170UL
#define VI_ATTR_INTF_TYPE 0x3FFF0171UL
#define VI_ATTR_RSRC_MANF_NAME 0xBFFF0174UL
#define VI_ATTR_INTF_NUM 0x3FFF0176UL
#define VI_ATTR_TCPIP_ADDR 0xBFFF0195UL
#define VI_ATTR_TCPIP_HOSTNAME 0xBFFF0196UL
#define VI_ATTR_TCPIP_PORT 0x3FFF0197UL
#define VI_ATTR_TCPIP_DEVICE_NAME 0xBFFF0199UL
#define VI_ATTR_USB_SERIAL_NUM 0xBFFF01A0UL
#define VI_ATTR_USB_INTFC_NUM 0x3FFF01A1UL

/* Interface types. */
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

/* Time-outs, in milliseconds. */
#define VI_TMO_IMMEDIATE 0UL
/* VI_TMO_INFINITE is the largest ViUInt32, so it cannot be mistaken for a real time-out in
   milliseconds. */
#define VI_TMO_INFINITE 0xFFFFFFFFUL

/* Access modes for the mode argument of viOpen. */
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4

/* Events: none of our resources raise any, but clients switch them off. */
#define VI_ALL_ENABLED_EVENTS 0x3FFF7FFFUL
/* Mechanism bits for viDisableEvent and viDiscardEvents, and VI_ALL_MECH sets all of them at once. */
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF

/* Writes the manager session into *vi, and every other session is opened from it. */
ViStatus viOpenDefaultRM(ViPSession vi);
/* desc gets the first match and retCnt the number of matches, and the rest come one at a time from
   viFindNext on the returned list. */
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[]);
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum);
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                       ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
/* timeout bounds the wait for the access mode's lock, not later reads and writes. */
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus viClose(ViObject vi);
/* retCnt receives the bytes actually read, which can be fewer than cnt when the read ends early. */
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
/* attrValue must point to storage as wide as the attribute's type. */
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus viClear(ViSession vi);
ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);

#ifdef __cplusplus
}
#endif

#endif
