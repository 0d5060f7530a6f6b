#include "fake_coredll.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "writearea.h"

enum { kTranscriptBytes = 8192, kLabelledPointers = 8, kLineBytes = 512 };

static char transcript[kTranscriptBytes];
static size_t transcriptUsed;
static FakeConfig config;
static int ioctlCalls;
static const volatile uint16_t* watched;
static const void* labelled[kLabelledPointers];

static void appendLine(const char* line) {
  size_t n = strlen(line);
  if (transcriptUsed + n + 2 > sizeof(transcript)) {
    transcriptUsed = 0; /* an overlong transcript never matches */
    snprintf(transcript, sizeof(transcript), "transcript overflow\n");
    transcriptUsed = strlen(transcript);
    return;
  }
  memcpy(transcript + transcriptUsed, line, n);
  transcriptUsed += n;
  transcript[transcriptUsed++] = '\n';
  transcript[transcriptUsed] = 0;
}

void fakeReset(const FakeConfig* c, const volatile uint16_t* watchedRegister) {
  config = *c;
  ioctlCalls = 0;
  watched = watchedRegister;
  transcriptUsed = 0;
  transcript[0] = 0;
  memset(labelled, 0, sizeof(labelled));
}

void fakeNote(const char* text) {
  appendLine(text);
}

const char* fakeTranscript(void) {
  return transcript;
}

/* Pointers are shown as p1, p2, ... in order of first appearance. */
static void label(const void* p, char* out, size_t size) {
  if (p == NULL) {
    snprintf(out, size, "null");
    return;
  }
  for (int i = 0; i < kLabelledPointers; ++i) {
    if (labelled[i] == NULL) labelled[i] = p;
    if (labelled[i] == p) {
      snprintf(out, size, "p%d", i + 1);
      return;
    }
  }
  snprintf(out, size, "p?");
}

static void describeRequest(const void* in, DWORD size, char* out, size_t outSize) {
  char inLabel[8], dataLabel[8];
  label(in, inLabel, sizeof(inLabel));
  if (in == NULL || size != sizeof(JumpAreaRequest)) {
    snprintf(out, outSize, "%s/%lu", inLabel, (unsigned long)size);
    return;
  }
  const JumpAreaRequest* r = (const JumpAreaRequest*)in;
  label(r->data, dataLabel, sizeof(dataLabel));
  char dataValue[16] = "-";
  if (r->data != NULL) snprintf(dataValue, sizeof(dataValue), "%08X", (unsigned)*r->data);
  snprintf(out, outSize, "%s/request{command=%u address=0x%08X length=%u data=%s->%s}", inLabel,
           (unsigned)r->command, (unsigned)r->address, (unsigned)r->length, dataLabel, dataValue);
}

BOOL KernelIoControl(DWORD code, void* inBuf, DWORD inSize, void* outBuf, DWORD outSize,
                     DWORD* bytesReturned) {
  char in[160], outLabel[8], returned[8], line[kLineBytes];
  describeRequest(inBuf, inSize, in, sizeof(in));
  label(outBuf, outLabel, sizeof(outLabel));
  label(bytesReturned, returned, sizeof(returned));
  int call = ioctlCalls < kFakeIoctlCalls ? ioctlCalls : kFakeIoctlCalls - 1;
  ++ioctlCalls;
  BOOL result = config.ioctlResults[call];
  snprintf(line, sizeof(line), "KernelIoControl(0x%08lX, in=%s, out=%s/%lu, returned=%s) -> %d",
           (unsigned long)code, in, outLabel, (unsigned long)outSize, returned, result);
  appendLine(line);
  return result;
}

void Sleep(DWORD milliseconds) {
  char line[64];
  snprintf(line, sizeof(line), "Sleep(%lu) register=%04X", (unsigned long)milliseconds,
           watched ? (unsigned)*watched : 0u);
  appendLine(line);
}

/* UTF-16 text as a C string literal: \r, \n, \\ and \" escaped, other code
 * units outside printable ASCII as \uXXXX. */
static void quote(const WCHAR* text, char* out, size_t size) {
  size_t used = 0;
  out[used++] = '"';
  for (; *text && used + 8 < size; ++text) {
    WCHAR c = *text;
    if (c == '\r' || c == '\n' || c == '\\' || c == '"') {
      out[used++] = '\\';
      out[used++] = c == '\r' ? 'r' : c == '\n' ? 'n' : (char)c;
    } else if (c >= 0x20 && c < 0x7F) {
      out[used++] = (char)c;
    } else {
      used += (size_t)snprintf(out + used, size - used, "\\u%04X", (unsigned)c);
    }
  }
  out[used++] = '"';
  out[used] = 0;
}

void OutputDebugStringW(const WCHAR* text) {
  char quoted[kLineBytes - 32], line[kLineBytes];
  quote(text, quoted, sizeof(quoted));
  snprintf(line, sizeof(line), "OutputDebugStringW(%s)", quoted);
  appendLine(line);
}

static void describeTime(const SYSTEMTIME* t, char* out, size_t size) {
  snprintf(out, size, "%04u-%02u-%02u(day of week %u) %02u:%02u:%02u.%03u", (unsigned)t->wYear,
           (unsigned)t->wMonth, (unsigned)t->wDay, (unsigned)t->wDayOfWeek, (unsigned)t->wHour,
           (unsigned)t->wMinute, (unsigned)t->wSecond, (unsigned)t->wMilliseconds);
}

/* A zone name is read up to its 32 units even when it has no terminator. */
static void quoteName(const WCHAR* name, char* out, size_t size) {
  WCHAR bounded[kTimeZoneNameUnits + 1];
  memcpy(bounded, name, sizeof(WCHAR) * kTimeZoneNameUnits);
  bounded[kTimeZoneNameUnits] = 0;
  quote(bounded, out, size);
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* zone) {
  char standardName[80], daylightName[80], standardDate[64], daylightDate[64], line[kLineBytes];
  quoteName(zone->StandardName, standardName, sizeof(standardName));
  quoteName(zone->DaylightName, daylightName, sizeof(daylightName));
  describeTime(&zone->StandardDate, standardDate, sizeof(standardDate));
  describeTime(&zone->DaylightDate, daylightDate, sizeof(daylightDate));
  snprintf(line, sizeof(line),
           "SetTimeZoneInformation(bias=%ld standard{%s from %s bias=%ld} daylight{%s from %s "
           "bias=%ld}) -> %d",
           (long)zone->Bias, standardName, standardDate, (long)zone->StandardBias, daylightName,
           daylightDate, (long)zone->DaylightBias, config.timeZoneResult);
  appendLine(line);
  return config.timeZoneResult;
}

BOOL SetSystemTime(const SYSTEMTIME* utcTime) {
  char time[64], line[128];
  describeTime(utcTime, time, sizeof(time));
  snprintf(line, sizeof(line), "SetSystemTime(%s UTC) -> %d", time, config.systemTimeResult);
  appendLine(line);
  return config.systemTimeResult;
}

DWORD GetLastError(void) {
  appendLine("GetLastError()");
  return config.lastError;
}

/* The formats the library uses: %d, %lu, %ls and %%. */
typedef struct Formatter {
  WCHAR* out;
  size_t used;
} Formatter;

static void put(Formatter* f, WCHAR c) {
  if (f->used < kDebugTextUnits) f->out[f->used] = c; /* an overflow is reported instead */
  ++f->used;
}

static void putAscii(Formatter* f, const char* text) {
  while (*text) put(f, (WCHAR)(unsigned char)*text++);
}

static const WCHAR* conversion(Formatter* f, const WCHAR* at, va_list* args) {
  char number[24];
  if (at[0] == 'd') {
    snprintf(number, sizeof(number), "%d", va_arg(*args, int));
    putAscii(f, number);
    return at + 1;
  }
  if (at[0] == 'l' && at[1] == 'u') {
    snprintf(number, sizeof(number), "%lu", va_arg(*args, unsigned long));
    putAscii(f, number);
    return at + 2;
  }
  if (at[0] == 'l' && at[1] == 's') {
    for (const WCHAR* s = va_arg(*args, const WCHAR*); s && *s; ++s) put(f, *s);
    return at + 2;
  }
  if (at[0] == '%') {
    put(f, '%');
    return at + 1;
  }
  putAscii(f, "<unsupported format>");
  return at[0] ? at + 1 : at;
}

int wsprintfW(WCHAR* buffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  Formatter f = {buffer, 0};
  for (const WCHAR* p = format; *p;) {
    if (*p == '%') {
      p = conversion(&f, p + 1, &args);
    } else {
      put(&f, *p++);
    }
  }
  va_end(args);
  put(&f, 0);
  if (f.used > kDebugTextUnits) {
    buffer[kDebugTextUnits - 1] = 0;
    char line[64];
    snprintf(line, sizeof(line), "wsprintfW overflow: %lu units", (unsigned long)f.used);
    appendLine(line);
  }
  return (int)f.used - 1;
}
