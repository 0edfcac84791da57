/* A preload library for 32-bit Wine under qemu-user (i386 on x86-64 hosts).
 * It mends two faults of the emulator that otherwise make Wine unusable:
 *
 * - mmap treats MAP_FIXED_NOREPLACE as a plain hint, so Wine's reservation of
 *   its address space maps and unmaps for minutes. Here the flag is kept: the
 *   address is asked for as a hint and a mapping that lands elsewhere is
 *   undone and fails with EEXIST. A file offset that is not page-aligned
 *   fails with EINVAL, as the kernel would (Wine then reads the section).
 * - the i386 signal frame comes without trap number and error code, so Wine
 *   takes every fault for an unknown trap. The SIGSEGV and SIGFPE handlers
 *   that Wine installs are wrapped, and the wrapper fills both in from the
 *   signal's own information before it calls Wine's handler.
 *
 * Built a second time for 64-bit processes (wineserver, wine64), where it
 * does nothing, so that LD_PRELOAD='DIR/$LIB/...' suits both. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__i386__)

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

typedef void* (*mmap64_function)(void*, size_t, int, int, int, off64_t);
typedef int (*sigaction_function)(int, const struct sigaction*, struct sigaction*);

static mmap64_function next_mmap;
static sigaction_function next_sigaction;

/* Looked up before the program runs, so that no mmap waits on dlsym. */
__attribute__((constructor)) static void find_next(void) {
    next_mmap = (mmap64_function)dlsym(RTLD_NEXT, "mmap64");
    next_sigaction = (sigaction_function)dlsym(RTLD_NEXT, "sigaction");
}

static void* real_mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
    if (next_mmap == NULL) find_next();
    return next_mmap(address, length, protection, flags, fd, offset);
}

static void* mended_mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
    if (offset % sysconf(_SC_PAGESIZE) != 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    if (!(flags & MAP_FIXED_NOREPLACE)) return real_mmap(address, length, protection, flags, fd, offset);
    void* mapped = real_mmap(address, length, protection, flags & ~MAP_FIXED_NOREPLACE, fd, offset);
    if (mapped == MAP_FAILED || mapped == address) return mapped;
    munmap(mapped, length);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mended_mmap(address, length, protection, flags, fd, (off64_t)offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
    return mended_mmap(address, length, protection, flags, fd, offset);
}

/* i386 trap numbers and page-fault error code bits. */
enum { kTrapDivide = 0, kTrapOverflow = 4, kTrapPageFault = 14, kTrapFloatingPoint = 16 };
enum { kFaultProtection = 1, kFaultWrite = 2, kFaultUser = 4, kFaultFetch = 16 };

static struct sigaction wine_handlers[NSIG];

/* A pipe to probe memory with: writing one byte from an unreadable address
 * fails with EFAULT instead of faulting. */
static int probe[2] = {-1, -1};

__attribute__((constructor)) static void open_probe(void) {
    if (pipe2(probe, O_NONBLOCK | O_CLOEXEC) != 0) probe[0] = probe[1] = -1;
}

static int readable(const void* address) {
    char byte;
    if (probe[1] < 0 || write(probe[1], address, 1) != 1) return 0;
    while (read(probe[0], &byte, 1) == 1) {
    }
    return 1;
}

static void fill_trap(int signal, siginfo_t* info, ucontext_t* context) {
    greg_t* registers = context->uc_mcontext.gregs;
    if (signal == SIGSEGV) {
        greg_t error = kFaultUser;
        if (info->si_code == SEGV_ACCERR) {
            error |= kFaultProtection;
            if ((uintptr_t)info->si_addr == (uintptr_t)registers[REG_EIP]) {
                error |= kFaultFetch;
            } else if (readable(info->si_addr)) {
                error |= kFaultWrite;
            }
        } else if ((uintptr_t)info->si_addr == (uintptr_t)registers[REG_EIP]) {
            error |= kFaultFetch;
        }
        registers[REG_TRAPNO] = kTrapPageFault;
        registers[REG_ERR] = error;
    } else if (signal == SIGFPE) {
        registers[REG_ERR] = 0;
        if (info->si_code == FPE_INTDIV) {
            registers[REG_TRAPNO] = kTrapDivide;
        } else if (info->si_code == FPE_INTOVF) {
            registers[REG_TRAPNO] = kTrapOverflow;
        } else {
            registers[REG_TRAPNO] = kTrapFloatingPoint;
        }
    }
}

static void trap_filler(int signal, siginfo_t* info, void* context) {
    fill_trap(signal, info, (ucontext_t*)context);
    const struct sigaction* wine = &wine_handlers[signal];
    if (wine->sa_flags & SA_SIGINFO) {
        wine->sa_sigaction(signal, info, context);
    } else if (wine->sa_handler != SIG_DFL && wine->sa_handler != SIG_IGN) {
        wine->sa_handler(signal);
    }
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    if (next_sigaction == NULL) find_next();
    const int wrapped = signal == SIGSEGV || signal == SIGFPE;
    if (!wrapped) return next_sigaction(signal, action, old);
    struct sigaction previous = wine_handlers[signal];
    int result = 0;
    if (action != NULL && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN) {
        struct sigaction filler = *action;
        filler.sa_flags |= SA_SIGINFO;
        filler.sa_sigaction = trap_filler;
        wine_handlers[signal] = *action;
        result = next_sigaction(signal, &filler, old);
    } else {
        if (action != NULL) wine_handlers[signal] = *action;
        result = next_sigaction(signal, action, old);
    }
    if (result == 0 && old != NULL && old->sa_sigaction == trap_filler) *old = previous;
    return result;
}

#endif
