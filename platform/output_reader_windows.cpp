#include <windows.h>
#include <winternl.h>

#include "platform/output_reader.hpp"

namespace platform {
namespace {

// The system's record of one end of a pipe (FilePipeLocalInformation),
// which the Windows headers for applications leave out.
struct PipeLocalInformation {
  ULONG NamedPipeType;
  ULONG NamedPipeConfiguration;
  ULONG MaximumInstances;
  ULONG CurrentInstances;
  ULONG InboundQuota;
  ULONG ReadDataAvailable;
  ULONG OutboundQuota;
  ULONG WriteQuotaAvailable;
  ULONG NamedPipeState;
  ULONG NamedPipeEnd;
};
constexpr int kFilePipeLocalInformation = 24;
constexpr ULONG kPipeClosingState = 4;
constexpr ULONG kPipeDisconnectedState = 1;

using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

}  // namespace

bool standard_output_reader_gone() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      ::GetFileType(output) != FILE_TYPE_PIPE)
    return false;
  // A write of no bytes would tell too, but reaches the reader as a read
  // of no bytes, which most readers take for the end of the output; the
  // pipe's state is asked for instead.
  static const auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  if (query == nullptr)
    return false;
  IO_STATUS_BLOCK status{};
  PipeLocalInformation info{};
  if (query(output, &status, &info, sizeof info, kFilePipeLocalInformation) < 0)
    return false;
  return info.NamedPipeState == kPipeClosingState || info.NamedPipeState == kPipeDisconnectedState;
}

}  // namespace platform
