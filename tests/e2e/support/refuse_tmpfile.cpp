// Runs a program as on a file system that cannot make unnamed files: every open with
// O_TMPFILE fails with EOPNOTSUPP (a seccomp filter, inherited across exec), everything
// else is left alone. Usage: kelmot_refuse_tmpfile PROGRAM [ARGS...]
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// O_TMPFILE without the O_DIRECTORY bit it carries, so plain directory opens pass.
constexpr unsigned int unnamedFlag = __O_TMPFILE;

bool refuseUnnamedFiles() {
#if !defined(__x86_64__)
    errno = ENOSYS; // the filter below knows the x86-64 system call numbers only
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 3, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // openat: the flags are the third argument; open: the second.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamedFlag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kelmot_refuse_tmpfile PROGRAM [ARGS...]\n", stderr);
        return 64;
    }
    if (!refuseUnnamedFiles()) {
        std::perror("kelmot_refuse_tmpfile: seccomp");
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::perror("kelmot_refuse_tmpfile: exec");
    return 127;
}
