// app_owner.h - work in an app's private directory, done by a child that
// has become the directory's owner and holds no capability.
//
// privlog runs as the log user; an app's data directory is closed to any
// other user.  The platform lets a new domain in only as the app itself,
// so every step there runs in a child that takes the owner's uid and gid
// and gives up every capability: what it creates is the app's from the
// start, and a fault in it can reach nothing but that app's files.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/direct_calls.h"
#include "platform/platform.h"

// Below this a uid belongs to the system, never to an app: becoming it
// would widen privlog's rights instead of narrowing them.
constexpr uid_t kFirstAppUid = 10000;

struct AppOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// At start: the ambient set goes, so the shell and its tools run with no
// capability; the parent keeps SETUID and SETGID only for its children.
void clear_ambient_capabilities();

// The owner of the app directory |dirPath| (a directory itself, not a link
// planted for it: the path is tested without its trailing "/", and the
// directory opened without following a link before its owner is taken);
// false and logged when it is none or a system user.
bool app_owner(const char* dirPath, AppOwner* owner);
// The process's real uid (no stack of its own: a call per check).
inline uid_t own_uid() { return platform::direct_getuid(); }
// |dirPath| into |path| without its trailing "/"s, by which a link planted
// at the directory's name would be followed; false when it does not fit.
bool path_without_slash(const char* dirPath, char (&path)[platform::kPathSize]);

// A child serving |serve| as the owner of |dirPath|: the channel is a
// packet socket to the parent, and the child's exit status is what serve
// returns.  The app owns the child's uid and may stop it: every wait on
// the channel and on the child is bounded, and a child that is found
// stopped at the end of a bound, or that has not answered within the
// longest time its work may take, is killed (and logged).  Destroying it
// closes the channel and reaps the child.
class OwnerChild {
 public:
  using Serve = int (*)(int channel, void* arg);

  OwnerChild(const char* dirPath, Serve serve, void* arg);
  ~OwnerChild() { finish(); }
  OwnerChild(const OwnerChild&) = delete;
  OwnerChild& operator=(const OwnerChild&) = delete;

  // Whether the child runs and has not failed a send or receive.
  explicit operator bool() const { return pid_ > 0 && failure_ == nullptr; }
  // One packet each way, as send_packet and recv_packet below, each wait
  // bounded: false, or -1, once the child is gone or was killed.
  bool send(const void* data, size_t size, int fd = -1);
  ssize_t receive(void* data, size_t size, int* fd = nullptr);
  // Ends the channel and waits for the child: true when it exited with 0.
  bool finish();
  // Why the child served no further, for a log line; nullptr while it does.
  const char* failure() const { return failure_; }

 private:
  // Waits until the channel is ready for |events|; false once the child
  // was killed or the channel failed.
  bool wait_for(short events);
  // Whether the child is still to be waited for: false once it was found
  // stopped (and killed) or has ended.
  bool still_working();
  void kill_child(const char* why);
  bool reap(bool block);

  pid_t pid_ = -1;
  int channel_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  const char* failure_ = nullptr;
  char dirPath_[256];  // formatted first thing in the constructor
};

// One packet each way, with at most one descriptor along.  send_packet is
// true when the whole packet went; recv_packet gives the packet's size (0
// at the other end's close, -1 on an error; EMSGSIZE for a packet cut
// short, longer than |size|) and puts a descriptor that came with it into
// |*fd| (-1 when none; owned by the caller).
bool send_packet(int channel, const void* data, size_t size, int fd = -1);
ssize_t recv_packet(int channel, void* data, size_t size, int* fd = nullptr, int flags = 0);

// Runs |work| as the owner of |dirPath| and copies its |size| bytes of
// result into |result|; false (|result| untouched) when the child could
// not be started, was refused or did not answer.
bool run_as_owner(const char* dirPath, void (*work)(void* arg, void* result), void* arg,
                  void* result, size_t size);
