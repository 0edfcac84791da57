// The thunk behind vnx::Call on 32-bit x86 (see call.h). EBX, a register the
// callee must keep, holds the stack pointer across the call; restoring it
// afterwards undoes whatever the callee popped.
#include "device/call.h"

#if defined(_WIN32) && defined(__i386__)
asm(R"(
    .text
    .globl _vnx_call_words
    .def _vnx_call_words; .scl 2; .type 32; .endef
_vnx_call_words:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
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
    movl %ebx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
