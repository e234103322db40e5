#pragma once

#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mitk::test
{
  // The error of a FailingCall that ends the process at the call instead (with SIGSYS), as a
  // kill at that moment would.
  constexpr int KillAtTheCall = -1;

  // A system call that is to fail with an error: always, or only when its argument number
  // `argument` (0 to 5) has one of the `bits` of its low 32 bits set.
  struct FailingCall
  {
    long number;
    int error;
    int argument = -1;
    std::uint32_t bits = 0;
  };

  // Makes the calls fail in this process and the children it starts from now on (a seccomp
  // filter, which cannot be taken back: for child processes); false when it cannot.
  inline bool FailSystemCalls(const std::vector<FailingCall>& calls)
  {
    const auto load = [](std::uint32_t offset) -> sock_filter { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); };
    const auto fail = [](int error) -> sock_filter {
      if (error == KillAtTheCall)
        return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
      return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA));
    };
    const std::uint32_t number = offsetof(seccomp_data, nr);
    // The low word of an argument.
    const auto argument = [](int index) {
      return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index +
                                        (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0));
    };
    // Each call's test starts with the call's number loaded and ends with it loaded again.
    std::vector<sock_filter> filter = {load(number)};
    for (const FailingCall& call : calls)
    {
      const auto nr = static_cast<std::uint32_t>(call.number);
      if (call.argument < 0)
        filter.insert(filter.end(), {BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1), fail(call.error)});
      else
        filter.insert(filter.end(), {BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 4), load(argument(call.argument)),
                                     BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.bits, 0, 1), fail(call.error),
                                     load(number)});
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  }

  // Makes this process meet a file system that keeps no owners, permissions or extended
  // attributes of its own: every call that changes them fails with EPERM (see FailSystemCalls);
  // false when it cannot.
  inline bool RefusePermissionChanges()
  {
    std::vector<FailingCall> calls;
    for (const long number : {
#ifdef SYS_chmod
           long(SYS_chmod), long(SYS_chown), long(SYS_lchown),
#endif
#ifdef SYS_fchmodat2
           long(SYS_fchmodat2),
#endif
#ifdef SYS_setxattrat
           long(SYS_setxattrat), long(SYS_removexattrat),
#endif
           long(SYS_fchmod), long(SYS_fchmodat), long(SYS_fchown), long(SYS_fchownat), long(SYS_setxattr),
           long(SYS_lsetxattr), long(SYS_fsetxattr), long(SYS_removexattr), long(SYS_lremovexattr),
           long(SYS_fremovexattr)})
      calls.push_back({number, EPERM});
    if (!FailSystemCalls(calls))
      return false;
    // The filter bites: without it, a path that does not exist would fail with ENOENT.
    return chmod("", 0) != 0 && errno == EPERM;
  }
}
