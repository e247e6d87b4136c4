/*
 * Runs a small HTTP server on loopback that records each request it receives, for tests to
 * inspect. The constructor binds and listens, then starts an accept thread; each accepted
 * connection is served on its own thread. A connection thread splits the incoming bytes into
 * requests by the blank line and `Content-Length`, stores them under `lock_`, and answers `200 ok`
 * in `kAnswer` mode. Tests poll `Count` or `Connections` through the `WaitFor` methods. The
 * destructor sets `stopping_`, which every loop checks at least every 20 ms, then joins the accept
 * thread, which first joins all connection threads.
 */
#include "ReportSink.h"

#include <cctype>
#include <cstdlib>

namespace TestFixtures {

namespace {

// Holds the critical section for the enclosing scope, so every return path leaves it.
class Guard {
 public:
  explicit Guard(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~Guard() { LeaveCriticalSection(lock_); }

 private:
  CRITICAL_SECTION* lock_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Matches case-insensitively on `"\r\ncontent-length:"`, whose 17 characters are skipped before
// `strtoul`. `strtoul` also skips spaces, so `"Content-Length: 12"` gives 12. A head without the
// header means a body of length 0.
size_t ContentLength(const std::string& head) {
  const std::string lower = Lower(head);
  const size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

// Splits the request line at its first two spaces: `"POST /r HTTP/1.1"` gives method `"POST"` and
// path `"/r"`. With fewer than two spaces both stay empty.
SinkRequest Parse(const std::string& head, const std::string& body) {
  SinkRequest request;
  request.head = head;
  request.body = body;
  const size_t space = head.find(' ');
  const size_t second = head.find(' ', space + 1);
  if (space != std::string::npos && second != std::string::npos) {
    request.method = head.substr(0, space);
    request.path = head.substr(space + 1, second - space - 1);
  }
  return request;
}

}  // namespace

ReportSink::ReportSink(Mode mode, int port) : mode_(mode) {
  InitializeCriticalSection(&lock_);
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  // On any failure no thread is started and `port_` is left as it was; the destructor copes
  // because it checks both `thread_` and `listener_`.
  if (listener_ == INVALID_SOCKET ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0) {
    return;
  }
  int length = sizeof address;
  // Reads back the port actually bound, so a requested port of 0 ends up as the one the system
  // chose.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  thread_ = CreateThread(nullptr, 0, AcceptMain, this, 0, nullptr);
  if (thread_ != nullptr) port_ = ntohs(address.sin_port);
}

ReportSink::~ReportSink() {
  // Must be set before the join, or the accept and serve loops would never end.
  InterlockedExchange(&stopping_, 1);
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  WSACleanup();
  DeleteCriticalSection(&lock_);
}

std::string ReportSink::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SinkRequest> ReportSink::Requests() {
  Guard guard(&lock_);
  return requests_;
}

size_t ReportSink::Count() {
  Guard guard(&lock_);
  return requests_.size();
}

bool ReportSink::WaitForCount(size_t count, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (Count() < count) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps.
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

size_t ReportSink::Connections() {
  Guard guard(&lock_);
  return connections_;
}

bool ReportSink::WaitForConnections(size_t count, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (Connections() < count) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

DWORD WINAPI ReportSink::AcceptMain(void* self) {
  static_cast<ReportSink*>(self)->AcceptLoop();
  return 0;
}

bool ReportSink::Stopping() { return InterlockedCompareExchange(&stopping_, 0, 0) != 0; }

bool ReportSink::Readable(SOCKET socket) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait = {0, 20000};
  // Waits at most 20 ms, so loops can notice `stopping_`; Winsock ignores the first argument of
  // `select`.
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

void ReportSink::Record(const SinkRequest& request) {
  Guard guard(&lock_);
  requests_.push_back(request);
}

struct ReportSink::Connection {
  ReportSink* sink;
  SOCKET client;
};

// The thread owns both the `Connection` and its socket, freeing them once `Serve` returns.
DWORD WINAPI ReportSink::ConnectionMain(void* data) {
  Connection* connection = static_cast<Connection*>(data);
  connection->sink->Serve(connection->client);
  closesocket(connection->client);
  delete connection;
  return 0;
}

// Each connection on a thread of its own: a client that keeps one
// connection alive may open another (a second host name, a second process).
void ReportSink::AcceptLoop() {
  // Handles are kept so that no connection thread outlives the sink when it stops.
  std::vector<HANDLE> served;
  while (!Stopping()) {
    if (!Readable(listener_)) continue;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    {
      Guard guard(&lock_);
      // Counted as soon as a connection is accepted, before any request arrives, so tests can wait
      // for connections alone.
      ++connections_;
    }
    HANDLE thread =
        CreateThread(nullptr, 0, ConnectionMain, new Connection{this, client}, 0, nullptr);
    if (thread != nullptr) served.push_back(thread);
  }
  for (HANDLE thread : served) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

// Requests of one connection, one after the other (the client keeps its
// connection alive between requests), until the client closes it or the
// sink stops.
void ReportSink::Serve(SOCKET client) {
  std::string pending;
  while (!Stopping()) {
    // Handles every complete request already buffered before reading again. Example: `"POST /r
    // HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET"` records a `POST` with body `"hi"` and keeps
    // `"GET"` pending.
    const size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::string head = pending.substr(0, end);
      const size_t bodyLength = ContentLength(head + "\r\n");
      if (pending.size() >= end + 4 + bodyLength) {
        Record(Parse(head, pending.substr(end + 4, bodyLength)));
        pending.erase(0, end + 4 + bodyLength);
        if (mode_ == Mode::kAnswer) {
          static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          // Sent only once a request is complete; `sizeof - 1` leaves out the trailing NUL.
          send(client, kAnswer, sizeof kAnswer - 1, 0);
        }
        continue;
      }
    }
    if (!Readable(client)) continue;
    char buffer[2048];
    const int got = recv(client, buffer, sizeof buffer, 0);
    // A closed connection (0) or a receive error ends serving for this client.
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace TestFixtures
