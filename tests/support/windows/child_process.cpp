#include "tests/support/windows/child_process.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace ioswitch::testing {

namespace {

constexpr DWORD kRunLimitMs = 60000;

// Throws, naming the call and the system's error code, where the call failed.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed with error " + std::to_string(::GetLastError()));
}

// wchar_t has 16 bits on Windows, so the code units carry over one by one, surrogate pairs
// included.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// On a pipe, ReadFile fails once the last writer has closed; on a file it succeeds with 0 bytes at
// the end. Either ends the loop.
std::string read_all(HANDLE handle) {
  std::string bytes;
  char chunk[4096];
  DWORD n = 0;
  while (::ReadFile(handle, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  return bytes;
}

// Reads a pipe to its end on its own thread, so that neither pipe can block the child.
class PipeReader {
 public:
  explicit PipeReader(HANDLE read_end) : thread_([this, read_end] { bytes_ = read_all(read_end); }) {}
  // To be called exactly once: a second join would throw, and destroying an unjoined thread ends
  // the process.
  std::string finish() {
    thread_.join();
    return bytes_;
  }

 private:
  // Declared before thread_, so that it exists before the thread starts to fill it.
  std::string bytes_;
  std::thread thread_;
};

}  // namespace

std::u16string quoted_program() { return u"\"" + program_path() + u"\""; }

unsigned long gone_pipe_write_error() {
  HANDLE read_end, write_end;
  check(::CreatePipe(&read_end, &write_end, nullptr, 0), "CreatePipe");
  ::CloseHandle(read_end);
  DWORD written = 0;
  const BOOL ok = ::WriteFile(write_end, "x", 1, &written, nullptr);
  // Taken before the next CloseHandle, which could change the last error. 0 means the write
  // succeeded.
  const DWORD error = ok ? 0 : ::GetLastError();
  ::CloseHandle(write_end);
  return error;
}

ChildRun run_arguments(const std::u16string& arguments, ChildOutput output) {
  return run_command_line(quoted_program() + u" " + arguments, output);
}

std::u16string program_path() { return windows_path(IOSWITCH_BINARY); }

std::u16string windows_path(const std::string& built) {
  std::u16string path;
  // "/build/a" becomes "Z:\build\a", while "C:/build/a" only has its slashes turned.
  if (!built.empty() && built[0] == '/') path = u"Z:";
  for (char c : built) path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  return path;
}

namespace {

// Runs the application (nothing: the command line's first word, searched for) with the text.
ChildRun run_child(const std::u16string* application, const std::u16string& command_line, ChildOutput output);

}  // namespace

ChildRun run_command_line(const std::u16string& command_line, ChildOutput output) {
  // Naming the application apart from the text means Windows does not search for the program by
  // the first word, whatever that word is.
  const std::u16string application = program_path();
  return run_child(&application, command_line, output);
}

ChildRun run_system_command_line(const std::u16string& command_line, ChildOutput output) {
  return run_child(nullptr, command_line, output);
}

HANDLE start_child(const std::u16string* application, const std::u16string& command_line, HANDLE out, HANDLE err) {
  SECURITY_ATTRIBUTES inherit = inheritable();
  const HANDLE in =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  check(in != INVALID_HANDLE_VALUE, "NUL");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring application_path = application ? wide(*application) : std::wstring();
  std::wstring text = wide(command_line);
  // A program found by the system (cmd.exe) gets a console without a window, which the
  // programs it starts share; without one, Wine's cmd.exe hands its children no standard
  // handles, and a console host of its own would outlive the run.
  const DWORD flags = application ? 0 : CREATE_NO_WINDOW;
  // Wine, on a busy machine, now and then fails to start a program with ERROR_INTERNAL_ERROR
  // (about one start in two thousand here); a real system does not. The start is tried again
  // then, a few times: what the program does once started is what the tests judge.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5; ++attempt) {
    started = ::CreateProcessW(application ? application_path.c_str() : nullptr, text.data(), nullptr, nullptr, TRUE,
                               flags, nullptr, nullptr, &startup, &process);
    if (started || ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    ::Sleep(100);
  }
  ::CloseHandle(in);
  check(started, "CreateProcess");
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

namespace {

ChildRun run_child(const std::u16string* application, const std::u16string& command_line, ChildOutput output) {
  SECURITY_ATTRIBUTES inherit = inheritable();
  HANDLE err_read, err_write;
  // Both ends start inheritable; the read end then loses that, so the child gets only the end it
  // writes to.
  check(::CreatePipe(&err_read, &err_write, &inherit, 0), "CreatePipe");
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  HANDLE out_read = nullptr;
  // Stays invalid for NoHandle, and is then passed to the child as it is.
  HANDLE out_child = INVALID_HANDLE_VALUE;
  std::wstring file_name;
  switch (output) {
    case ChildOutput::Pipe:
    case ChildOutput::GonePipe:
      check(::CreatePipe(&out_read, &out_child, &inherit, 0), "CreatePipe");
      ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
      if (output == ChildOutput::GonePipe) {
        ::CloseHandle(out_read);
        // Null tells the code below that there is no output to read.
        out_read = nullptr;
      }
      break;
    case ChildOutput::File: {
      wchar_t directory[MAX_PATH + 1];
      wchar_t name[MAX_PATH + 1];
      check(::GetTempPathW(MAX_PATH + 1, directory) > 0, "GetTempPath");
      // With 0 as its number, GetTempFileNameW picks an unused name and creates the file;
      // CREATE_ALWAYS below then opens it emptied.
      check(::GetTempFileNameW(directory, L"ios", 0, name) != 0, "GetTempFileName");
      file_name = name;
      // Read access is for this process, which reads the file back through the same handle.
      out_child = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
      check(out_child != INVALID_HANDLE_VALUE, "CreateFile");
      break;
    }
    case ChildOutput::Nul:
      out_child =
          ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
      check(out_child != INVALID_HANDLE_VALUE, "NUL");
      break;
    case ChildOutput::NoHandle: break;
  }
  const HANDLE child = start_child(application, command_line, out_child, err_write);
  ::CloseHandle(err_write);
  // The file's handle is kept, as the output is read through it at the end.
  if (output != ChildOutput::File && out_child != INVALID_HANDLE_VALUE) ::CloseHandle(out_child);

  // Reading starts before the wait: a child that fills a pipe nobody drains would block until the
  // limit.
  PipeReader err_reader(err_read);
  ChildRun run;
  std::string out;
  if (out_read != nullptr) {
    PipeReader out_reader(out_read);
    if (::WaitForSingleObject(child, kRunLimitMs) != WAIT_OBJECT_0) {
      ::TerminateProcess(child, 255);
    }
    // Comes after the wait, because the reader ends only when the write end is closed, which the
    // child's end brings about.
    run.out = out_reader.finish();
    ::CloseHandle(out_read);
  } else if (::WaitForSingleObject(child, kRunLimitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(child, 255);
  }
  run.err = err_reader.finish();
  ::CloseHandle(err_read);
  DWORD code = 0;
  // 255 is the code given to a child ended here, so it leaves exit_status at -1, even if the child
  // chose it itself; a code of 3 is reported as 3.
  if (::GetExitCodeProcess(child, &code) && code != 255) run.exit_status = static_cast<int>(code);
  ::CloseHandle(child);
  if (output == ChildOutput::File) {
    ::SetFilePointer(out_child, 0, nullptr, FILE_BEGIN);
    // The child's inherited handle shares its file position with this one, so the rewind above is
    // needed to read from the first byte.
    run.out = read_all(out_child);
    ::CloseHandle(out_child);
    ::DeleteFileW(file_name.c_str());
  }
  return run;
}

}  // namespace

}  // namespace ioswitch::testing
