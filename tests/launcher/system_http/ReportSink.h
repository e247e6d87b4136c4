// A loopback HTTP server inside the test process (on a free port unless
// told) that records every request whole (head and body) and either answers
// each one or accepts and never answers; each connection is served on a
// thread of its own.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

namespace TestFixtures {

struct SinkRequest {
  std::string method;
  std::string path;
  std::string head;  // request line and headers, up to the blank line
  std::string body;
};

class ReportSink {
 public:
  enum class Mode { kAnswer, kNeverAnswer };

  // port 0: a free one; another: that port (Ok() is false when it is
  // taken), for a client whose server address is built in.
  explicit ReportSink(Mode mode = Mode::kAnswer, int port = 0);
  ~ReportSink();
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;

  bool Ok() const { return port_ != 0; }
  std::string Url(const std::string& path) const;

  std::vector<SinkRequest> Requests();
  size_t Count();
  // True once at least count requests arrived, waiting at most timeoutMs.
  bool WaitForCount(size_t count, DWORD timeoutMs);
  // Connections accepted so far.
  size_t Connections();
  bool WaitForConnections(size_t count, DWORD timeoutMs);

 private:
  struct Connection;
  static DWORD WINAPI AcceptMain(void* self);
  static DWORD WINAPI ConnectionMain(void* connection);
  void AcceptLoop();
  void Serve(SOCKET client);
  bool Readable(SOCKET socket);
  bool Stopping();
  void Record(const SinkRequest& request);

  Mode mode_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE thread_ = nullptr;
  CRITICAL_SECTION lock_;
  volatile LONG stopping_ = 0;
  std::vector<SinkRequest> requests_;
  size_t connections_ = 0;
};

}  // namespace TestFixtures
