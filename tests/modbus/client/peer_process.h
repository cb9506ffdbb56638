#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A peer program started for one test: its own process id, its standard output read line by
// line, stopped by that process id when the object goes.
class PeerProcess {
public:
  explicit PeerProcess(const std::vector<std::string>& argv);
  ~PeerProcess();

  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line the peer prints, or empty once the time is up or the peer has ended.
  std::string readLine(int timeoutMs);
  // Everything the peer prints until it ends (or the time is up).
  std::string readToEnd(int timeoutMs);
  void stop();

private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Starts tools/peers/pymodbus_server.py with the arguments and waits for its "READY <port>"
// line; port is the network port it serves (0 for a serial peer).
struct PymodbusPeer {
  explicit PymodbusPeer(const std::vector<std::string>& arguments);
  PeerProcess process;
  bool ready = false;
  int port = 0;
};

// A socat pseudo-terminal pair: the peer opens one end, the library the other.
class PtyPair {
public:
  PtyPair();
  ~PtyPair();
  bool ready() const { return ready_; }
  std::string peerEnd() const { return folder_ + "/peer"; }
  std::string libraryEnd() const { return folder_ + "/library"; }

private:
  std::string folder_;
  PeerProcess* socat_ = nullptr;
  bool ready_ = false;
};
