"""The words that start vnxcam: program=, else $VNXCAM split as the
platform's shell splits a command line, else vnxcam on PATH."""

from __future__ import annotations

import os
import shlex
import shutil
import sys
from typing import Sequence, Union

from .errors import SessionError

Program = Union[str, "os.PathLike[str]", Sequence[Union[str, "os.PathLike[str]"]]]


def split_windows(line: str) -> list[str]:
    """A command line split by the rules of the Windows C runtime: blanks
    part words outside double quotes; 2n backslashes before a quote are n
    and the quote counts, 2n+1 are n and a literal quote; "" inside quotes
    is a literal quote; other backslashes are themselves."""
    words: list[str] = []
    word: list[str] = []
    in_word = quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == "\\":
            run = len(line) - i - len(line[i:].lstrip("\\"))
            if i + run < len(line) and line[i + run] == '"':
                word.append("\\" * (run // 2))
                if run % 2:
                    word.append('"')
                    i += run + 1
                else:
                    i += run
                in_word = True
                continue
            word.append("\\" * run)
            i += run
            in_word = True
            continue
        if c == '"':
            if quoted and line[i + 1 : i + 2] == '"':
                word.append('"')
                i += 2
                continue
            quoted = not quoted
            in_word = True
        elif c in " \t" and not quoted:
            if in_word:
                words.append("".join(word))
                word, in_word = [], False
        else:
            word.append(c)
            in_word = True
        i += 1
    if in_word:
        words.append("".join(word))
    return words


def split_command(line: str) -> list[str]:
    """$VNXCAM's words, as this platform's shell would split them."""
    return split_windows(line) if sys.platform == "win32" else shlex.split(line)


def program_words(program: Program | None) -> list[str]:
    if program is None:
        line = os.environ.get("VNXCAM", "").strip()
        if line:
            return split_command(line)
        found = shutil.which("vnxcam")
        if found is None:
            raise SessionError("no vnxcam: give program=, set VNXCAM, or put vnxcam on PATH")
        return [found]
    if isinstance(program, (str, os.PathLike)):
        return [os.fspath(program)]
    if isinstance(program, Sequence) and program and all(isinstance(w, (str, os.PathLike)) for w in program):
        return [os.fspath(word) for word in program]
    raise TypeError(f"program takes a path or a non-empty list of words, not {type(program).__name__}")
