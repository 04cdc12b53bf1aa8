// The print spooler: printers, drivers, printer data, jobs, forms, monitors and driver
// packages of the machine, kept in the machine store so that every process of the machine
// sees one queue.
//
// Records that the query functions return are packed into the caller's buffer: the
// fixed-size records first, then the device modes and strings they point to. A buffer that
// is missing or too small gives FALSE, ERROR_INSUFFICIENT_BUFFER (122) and the needed size;
// a buffer too small comes back zero-filled. As Windows' RPC layer answers, a NULL
// pcbNeeded or pcReturned is RPC_X_NULL_REF_POINTER (1780) and a NULL buffer with a
// non-zero size ERROR_INVALID_USER_BUFFER (1784).
//
// Ports. A port named like "USB001" is the machine folder C:\Ports\USB001\; each finished
// job is delivered there as one file named by its job id ("000042.prn"), written under a
// temporary name and renamed, so that a reader of the folder never sees half a job. A port
// that is a drive path ("C:\out\job.prn") receives each job as that file (the last job
// wins). A job started with DOC_INFO_1.pOutputFile goes to that file instead of the port;
// the port "FILE:" needs one. A cancelled or aborted job delivers nothing.
#pragma once

#include "win/devmode.h"
#include "win/errors.h"
#include "win/types.h"

// Spooler errors that the common error list does not carry.
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif
#ifndef ERROR_PRINT_MONITOR_ALREADY_INSTALLED
#define ERROR_PRINT_MONITOR_ALREADY_INSTALLED 3006L
#endif

// Access rights of printer and print-server handles.
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
#ifndef DELETE
#define DELETE 0x00010000
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000
#endif
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)

// EnumPrinters flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

// Printer status bits (PRINTER_INFO_2.Status).
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define PRINTER_STATUS_OFFLINE 0x00000080

// SetJob commands.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

// Job status bits.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000

#define JOB_POSITION_UNSPECIFIED 0
#define DEF_PRIORITY 1
#define MIN_PRIORITY 1
#define MAX_PRIORITY 99

// Form flags.
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

// DeletePrinterDriverEx flags.
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004

// AddPrinterDriverEx copy flags.
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008

using PSECURITY_DESCRIPTOR_ = PVOID;

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    ACCESS_MASK DesiredAccess;
};
struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPVOID pDevMode;  // the 8-bit device mode is not used on this platform
    ACCESS_MASK DesiredAccess;
};
using PPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using PPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};
struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};

struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR_ pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    LPVOID pDevMode;  // always NULL: the 8-bit records carry no device mode here
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    PSECURITY_DESCRIPTOR_ pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
};
struct PRINTER_INFO_4A {
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
};

struct PRINTER_INFO_3 {
    PSECURITY_DESCRIPTOR_ pSecurityDescriptor;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_6 {
    DWORD dwStatus;
};
struct PRINTER_INFO_7W {
    LPWSTR pszObjectGUID;
    DWORD dwAction;
};
struct PRINTER_INFO_8W {  // the printer's global device mode
    LPDEVMODEW pDevMode;
};
struct PRINTER_INFO_9W {  // the user's own device mode of the printer (NULL: none)
    LPDEVMODEW pDevMode;
};

#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
#define DSPRINT_PENDING 0x80000000

using PPRINTER_INFO_1W = PRINTER_INFO_1W*;
using PPRINTER_INFO_2W = PRINTER_INFO_2W*;
using PPRINTER_INFO_4W = PRINTER_INFO_4W*;
using PPRINTER_INFO_2A = PRINTER_INFO_2A*;
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;
using PRINTER_INFO_2 = PRINTER_INFO_2W;
using PRINTER_INFO_4 = PRINTER_INFO_4W;
using PPRINTER_INFO_2 = PRINTER_INFO_2W*;
using PPRINTER_INFO_4 = PRINTER_INFO_4W*;

struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // zero-separated list ending in an empty string
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};
struct DRIVER_INFO_4W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
};
struct DRIVER_INFO_5W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    DWORD dwDriverAttributes;
    DWORD dwConfigVersion;
    DWORD dwDriverVersion;
};
struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    uint64_t dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
};
struct DRIVER_INFO_8W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    uint64_t dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
    LPWSTR pszPrintProcessor;
    LPWSTR pszVendorSetup;
    LPWSTR pszzColorProfiles;
    LPWSTR pszInfPath;
    DWORD dwPrinterDriverAttributes;
    LPWSTR pszzCoreDriverDependencies;
    FILETIME ftMinInboxDriverVerDate;
    uint64_t dwlMinInboxDriverVerVersion;
};
struct DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
};
using PDRIVER_INFO_2W = DRIVER_INFO_2W*;
using PDRIVER_INFO_3W = DRIVER_INFO_3W*;
using DRIVER_INFO_2 = DRIVER_INFO_2W;
using PDRIVER_INFO_2 = DRIVER_INFO_2W*;

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_1A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pDatatype;
    LPSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    LPDEVMODEW pDevMode;
    LPWSTR pStatus;
    PSECURITY_DESCRIPTOR_ pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};
struct JOB_INFO_2A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pNotifyName;
    LPSTR pDatatype;
    LPSTR pPrintProcessor;
    LPSTR pParameters;
    LPSTR pDriverName;
    LPVOID pDevMode;  // always NULL in the 8-bit record
    LPSTR pStatus;
    PSECURITY_DESCRIPTOR_ pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};
using PJOB_INFO_1W = JOB_INFO_1W*;
using PJOB_INFO_2W = JOB_INFO_2W*;
using JOB_INFO_1 = JOB_INFO_1W;
using PJOB_INFO_1 = JOB_INFO_1W*;

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};
struct DOC_INFO_1A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
};
using PDOC_INFO_1W = DOC_INFO_1W*;
using DOC_INFO_1 = DOC_INFO_1W;

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;            // thousandths of a millimetre
    RECTL ImageableArea;   // thousandths of a millimetre
};
struct FORM_INFO_1A {
    DWORD Flags;
    LPSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};
using PFORM_INFO_1W = FORM_INFO_1W*;
using FORM_INFO_1 = FORM_INFO_1W;
using PFORM_INFO_1 = FORM_INFO_1W*;

struct MONITOR_INFO_1W {
    LPWSTR pName;
};
struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;
};
struct MONITOR_INFO_2A {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
};

struct PORT_INFO_1W {
    LPWSTR pName;
};

static_assert(sizeof(void*) != 8 || sizeof(PRINTER_INFO_2W) == 136);
static_assert(sizeof(void*) != 8 || sizeof(DRIVER_INFO_2W) == 48);
static_assert(sizeof(void*) != 8 || sizeof(JOB_INFO_1W) == 96);
static_assert(sizeof(void*) != 8 || sizeof(FORM_INFO_1W) == 40);

// The environment of this build's drivers, and the version of the driver interface.
#define SPOOL_ENVIRONMENT_X64 u"Windows x64"
#define SPOOL_ENVIRONMENT_X86 u"Windows NT x86"
#define SPOOL_DRIVER_VERSION 3

extern "C" {

// NULL, or this machine's own name (two backslashes and the name), opens the print server; "" is
// ERROR_INVALID_PRINTER_NAME.
BOOL WINAPI OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault);
BOOL WINAPI OpenPrinterA(LPCSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSA* pDefault);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);

// Levels 1 to 9. Levels 2 and 8 carry the stored device mode, else the driver's default
// (from its configuration library's DrvConvertDevMode with CDM_DRIVER_DEFAULT); level 9 the
// calling user's own device mode (kept under HKEY_CURRENT_USER\Printers\DevModePerUser),
// NULL when the user has none.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2: the device mode (when given), attributes, comment, location and port. Level 8:
// the device mode alone (both need PRINTER_ACCESS_ADMINISTER). Level 9: the calling user's
// own device mode (NULL removes it), with any right on the printer. A device mode of another
// shape or driver version than the driver's is first converted by the configuration library
// (DrvConvertDevMode, CDM_CONVERT), kept as given when it cannot be. Level 0 with a
// JOB_CONTROL-like command is not supported.
BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Levels 1, 2 and 4 of every printer of the machine (PRINTER_ENUM_LOCAL; other flags give
// the same list, remote printers do not exist here).
// The user's default printer: the registry value "Device" of the key
// "Software\Microsoft\Windows NT\CurrentVersion\Windows" under HKEY_CURRENT_USER. *pcchBuffer: characters with the zero;
// too small: ERROR_INSUFFICIENT_BUFFER and the size; no default: ERROR_FILE_NOT_FOUND.
BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// Makes a printer the default (ERROR_INVALID_PRINTER_NAME for an unknown one). NULL or "":
// nothing when a default stands, else the first printer of the machine.
BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);

BOOL WINAPI EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL WINAPI EnumPrintersA(DWORD Flags, LPCSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 2 (PRINTER_INFO_2W). Returns the new printer's handle (PRINTER_ALL_ACCESS) or NULL.
// The driver's configuration library then hears DrvPrinterEvent(PRINTER_EVENT_INITIALIZE).
HANDLE WINAPI AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter);
// Needs DELETE access. The printer's jobs, data and stored device mode go with it; the
// driver's configuration library hears DrvPrinterEvent(PRINTER_EVENT_DELETE) first.
BOOL WINAPI DeletePrinter(HANDLE hPrinter);

// Levels 1 to 6 and 8; pEnvironment NULL means this build's environment.
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded);
// Level 1: "C:\Windows\System32\spool\drivers\x64" (or "...\W32X86"); drivers of version 3
// live in its subfolder "3".
BOOL WINAPI GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2 and 3. File names without a folder are taken as files of the driver directory's
// version folder. Re-adding a driver of the same name and environment replaces it.
BOOL WINAPI AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo);
BOOL WINAPI EnumPrinterDriversW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
// Fail with ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver, and with
// ERROR_UNKNOWN_PRINTER_DRIVER for a driver that is not installed. DPD_DELETE_ALL_FILES (and
// DPD_DELETE_UNUSED_FILES) also delete the driver's files that no other driver lists. Before
// a driver goes, its configuration library hears DrvDriverEvent(DRIVER_EVENT_DELETE, 3,
// DRIVER_INFO_3W, the delete flags).
BOOL WINAPI DeletePrinterDriverExW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag);
BOOL WINAPI DeletePrinterDriverExA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag);
BOOL WINAPI DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName);
BOOL WINAPI DeletePrinterDriverA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pDriverName);

// Printer data. The result is returned (not put in the last error): ERROR_SUCCESS;
// ERROR_MORE_DATA with *pcbNeeded = the stored size when pData is NULL or nSize is smaller;
// ERROR_FILE_NOT_FOUND when the value does not exist; ERROR_INVALID_HANDLE. A stored value
// shorter than nSize writes only its own bytes.
DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded);
DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded);
// Needs PRINTER_ACCESS_ADMINISTER (ERROR_ACCESS_DENIED otherwise).
DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, const BYTE* pData,
                               DWORD cbData);
DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName);

// Jobs. StartDocPrinter (level 1) creates the job and its spool file and answers the job
// id (0 on failure); WritePrinter appends; EndDocPrinter delivers the job to the port;
// AbortPrinter drops it.
DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
// Fails with ERROR_PRINT_CANCELLED once the job has been cancelled, and with
// ERROR_INVALID_PARAMETER when no document was started on the handle.
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
// On a printer with PRINTER_ATTRIBUTE_ENABLE_DEVQ the driver's configuration library is asked
// first (DevQueryPrintEx); a job it refuses stays queued, JOB_STATUS_BLOCKED_DEVQ, until it
// is cancelled.
BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
BOOL WINAPI AbortPrinter(HANDLE hPrinter);
// Levels 1 and 2.
BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 0 with a command: JOB_CONTROL_CANCEL and JOB_CONTROL_DELETE mark the job
// JOB_STATUS_DELETING and remove it (at once when no process is writing it, else when its
// writer ends the document); PAUSE and RESUME set and clear JOB_STATUS_PAUSED.
BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL WINAPI EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned);

// Forms (level 1). Form names are unique on the machine: AddForm of an existing name fails
// with ERROR_FILE_EXISTS. Builtin forms cannot be deleted (ERROR_INVALID_PARAMETER); an
// unknown name gives ERROR_INVALID_FORM_NAME.
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
BOOL WINAPI GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName);

// Monitors (level 2 to add). A monitor is also registered under HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\Print\Monitors\<name>"; deleting it removes that key.
BOOL WINAPI AddMonitorW(LPCWSTR pName, DWORD Level, LPBYTE pMonitors);
BOOL WINAPI EnumMonitorsW(LPCWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned);
BOOL WINAPI DeleteMonitorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pMonitorName);
BOOL WINAPI DeleteMonitorA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pMonitorName);

// Ports (level 1).
BOOL WINAPI EnumPortsW(LPCWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);

// Driver packages: the INF path inside the driver store. Answers S_OK, or an HRESULT made
// from ERROR_FILE_NOT_FOUND (unknown package) or ERROR_PRINTER_DRIVER_PACKAGE_IN_USE (a
// driver of the package is still installed).
HRESULT WINAPI DeletePrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment);
HRESULT WINAPI DeletePrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment);

// The driver's document settings, answered by its configuration library
// (DrvDocumentPropertySheets). fMode 0: the size of the driver's device mode. DM_OUT_BUFFER
// writes the device mode to pDevModeOutput (sized by the mode-0 answer), DM_IN_BUFFER
// starts from pDevModeInput's settings, DM_IN_PROMPT shows the settings; IDOK (or
// IDCANCEL from the prompt), -1 with the last error on failure: a library without the
// export is ERROR_PROC_NOT_FOUND, an input device mode with impossible size fields
// ERROR_INVALID_PARAMETER. hPrinter NULL opens pDeviceName for the call. Without a
// configuration library the printer's stored device mode (else a bare public one) is
// answered, with the input's public fields merged in.
LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode);
// The advanced settings; without pDevModeOutput the size DocumentPropertiesW mode 0 answers.
LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                        PDEVMODEW pDevModeInput);
// The printer's own settings (the driver's device property sheets).
BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter);

// What the printer can do, answered by its configuration library (DrvDeviceCapabilities):
// with pOutput NULL the number of items, else the items written to pOutput, whose size the
// capability sets (DC_PAPERS WORD, DC_PAPERNAMES 64 WCHAR, DC_BINNAMES 24 WCHAR,
// DC_PAPERSIZE POINT in tenths of a millimetre, DC_ENUMRESOLUTIONS two LONG, DC_BINS WORD
// ...). -1 with the last error on failure (an unknown printer ERROR_INVALID_PRINTER_NAME, a
// library without the export ERROR_PROC_NOT_FOUND, no library ERROR_MOD_NOT_FOUND except
// for the device mode's own DC_SIZE, DC_EXTRA, DC_FIELDS, DC_VERSION and DC_DRIVER).
int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode);

}  // extern "C"

#ifndef HRESULT_FROM_WIN32
#define HRESULT_FROM_WIN32(x) \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) \
                                  : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFFu) | 0x80070000u))
#endif
