// The guarded call thunk behind vnx::Guarded (see guarded_call.h).
//
// 32-bit x86: the thunk puts an exception registration of its own on the
// stack and links it in front of the thread's chain; like vnx::Call's
// thunk it keeps the stack pointer in EBX across the call, so the library
// may pop its arguments or not. Its handler unwinds the library's frames
// (RtlUnwind runs their own handlers) and jumps back into the thunk with
// the stack and EBP of the thunk, which unlinks the registration.
//
// x64: the thunk's unwind information names the handler; RtlUnwindEx
// unwinds to the thunk's frame and resumes at the thunk's return path. A
// nop follows the call: the system takes a return address right before an
// epilogue for a place in the epilogue, whose handler it does not call.
#include "device/guarded_call.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Errors, breakpoints and C++ exceptions that got out of the library; an
// informational exception (a debug text, a thread's name) goes on.
bool IsCrash(DWORD code) {
    constexpr DWORD kCppException = 0xE06D7363;
    return (code & 0xC0000000) == 0xC0000000 || code == EXCEPTION_BREAKPOINT || code == kCppException;
}

}  // namespace

#if defined(__i386__)
asm(R"(
    .text
    .globl _vnx_call_guarded
    .def _vnx_call_guarded; .scl 2; .type 32; .endef
_vnx_call_guarded:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl $_vnx_guard_handler
    pushl %fs:0
    movl %esp, %fs:0
    movl %esp, %ebx
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    movl %esp, %edi
    movl 12(%ebp), %esi
    cld
    rep movsl
    call *8(%ebp)
_vnx_call_guarded_resume:
    movl %ebx, %esp
    popl %fs:0
    addl $8, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _vnx_call_guarded_recover
    .def _vnx_call_guarded_recover; .scl 2; .type 32; .endef
_vnx_call_guarded_recover:
    movl 4(%esp), %ebx
    movl 8(%ebx), %ebp
    xorl %eax, %eax
    jmp _vnx_call_guarded_resume
)");

extern "C" {
[[noreturn]] void vnx_call_guarded_recover(void* registration);

// The registration: the next one, this handler, the thunk's EBP; the
// thunk's fourth argument, where the code goes, is at EBP + 20.
EXCEPTION_DISPOSITION vnx_guard_handler(EXCEPTION_RECORD* record, void* registration, CONTEXT*, void*) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        !IsCrash(record->ExceptionCode))
        return ExceptionContinueSearch;
    const auto thunkFrame = static_cast<std::uint8_t* const*>(registration)[2];
    std::uint32_t* code = nullptr;
    std::memcpy(&code, thunkFrame + 20, sizeof code);
    *code = record->ExceptionCode;
    RtlUnwind(static_cast<PEXCEPTION_REGISTRATION_RECORD>(registration), nullptr, record, nullptr);
    vnx_call_guarded_recover(registration);
}
}

#elif defined(__x86_64__)
asm(R"(
    .text
    .globl vnx_call_guarded
    .def vnx_call_guarded; .scl 2; .type 32; .endef
    .seh_proc vnx_call_guarded
vnx_call_guarded:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler vnx_guard_handler, @except
    movq %r9, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %r10
    movq 0(%r10), %rcx
    movq 8(%r10), %rdx
    movq 16(%r10), %r8
    callq *%rax
    .globl vnx_call_guarded_resume
vnx_call_guarded_resume:
    nop
    addq $40, %rsp
    popq %rbx
    popq %rbp
    retq
    .seh_endproc
)");

extern "C" {
void vnx_call_guarded_resume();

// frame is the thunk's stack pointer after its prologue; the thunk keeps
// its fourth argument, where the code goes, at frame + 32.
EXCEPTION_DISPOSITION vnx_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                        DISPATCHER_CONTEXT* dispatcher) {
    if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0 || !IsCrash(record->ExceptionCode))
        return ExceptionContinueSearch;
    std::uint32_t* code = nullptr;
    std::memcpy(&code, static_cast<std::uint8_t*>(frame) + 32, sizeof code);
    *code = record->ExceptionCode;
    RtlUnwindEx(frame, reinterpret_cast<void*>(&vnx_call_guarded_resume), record, nullptr, context,
                dispatcher->HistoryTable);
    return ExceptionContinueSearch;
}
}
#endif

namespace vnx {
namespace {

const char* g_program = "vnxcam";

void WriteError(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    char line[256];
    const char* name = ExceptionName(code);
    std::snprintf(line, sizeof line, "%s: crashed in a thread of the library's or its own: %s%s(%08lx)\r\n", g_program,
                  name, *name != '\0' ? " " : "", static_cast<unsigned long>(code));
    WriteError(line);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

const char* ExceptionName(std::uint32_t code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_BREAKPOINT: return "breakpoint";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case 0xC0000409: return "stack buffer overrun";
        case 0xC0000374: return "heap corruption";
        case 0xE06D7363: return "C++ exception";
        default: return "";
    }
}

void ContainUnhandledExceptions(const char* program) {
    g_program = program;
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    SetUnhandledExceptionFilter(OnUnhandledException);
}

}  // namespace vnx

#else

namespace vnx {

const char* ExceptionName(std::uint32_t) { return ""; }
void ContainUnhandledExceptions(const char*) {}

}  // namespace vnx

#endif
