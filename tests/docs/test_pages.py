"""The manual's examples, run against the simulator as a reader would run them.

Each page of docs/user/ and README.md plays in one shell of its own, in a
folder of its own with a flash image and a state folder of its own, its
examples in order, so that what one example leaves (a file, the flash, a
register) is there for the next. The
fenced blocks are:

    ```sh        each line a command; it must exit 0
    ```console   "$ COMMAND" lines, each followed by what it prints
    ```python    run with this Python; a print( line's comment is what it prints
    ```text      shown only: never run

An HTML comment just before a block changes that:

    <!-- example: skip REASON -->   not run here (REASON says why)
    <!-- example: exit N -->        every command of the block must exit N
    <!-- example: file NAME -->     the block is the text of the file NAME
"""

from __future__ import annotations

import os
import re
import shlex
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

TREE = Path(__file__).resolve().parents[2]
# A default state folder that cannot be made: a page that names no
# VNXSIM_STATE fails rather than keep its modules in the user's.
NO_STATE_HOME = "/proc/no-state-here-every-test-names-its-own-VNXSIM_STATE"
PAGES = ["README.md", *sorted(str(p.relative_to(TREE)) for p in (TREE / "docs" / "user").glob("*.md"))]
LANGUAGES = {"sh", "console", "python", "text"}
MARKER = re.compile(r"<!-- example: (skip|exit|file) ?(.*?) -->")


@dataclass
class Step:
    """One command of a page, where it stands, and what it must give."""

    where: str
    script: str
    status: int = 0
    output: list[str] | None = None  # None: not looked at




def blocks(text: str):
    """(line number, language, marker, argument, lines) of each fenced block."""
    lines = text.splitlines()
    number = 0
    marker = None
    while number < len(lines):
        line = lines[number]
        found = MARKER.fullmatch(line.strip())
        assert not line.lstrip().startswith("```") or line.startswith("```"), \
            f"line {number + 1}: an indented fence, which this test would not see"
        if found:
            marker = found.groups()
        elif line.startswith("```"):
            language = line[3:].strip()
            start = number + 1
            end = lines.index("```", start)
            kind, argument = marker or (None, "")
            yield start, language, kind, argument, lines[start:end]
            number = end
            marker = None
        elif line.strip():
            marker = None
        number += 1


def printed(code: list[str]) -> list[str] | None:
    """What a Python block prints, from its print( lines' comments; None when
    one of them has no comment."""
    said = [line.split("# ", 1)[1] if "# " in line else None for line in code if "print(" in line]
    return None if None in said else said


def parse(name: str) -> list[Step]:
    """The steps of a page, in order."""
    steps = []
    text = (TREE / name).read_text()
    for start, language, kind, argument, lines in blocks(text):
        at = f"{name}:{start}"
        assert language in LANGUAGES, f"{at}: a block of {language or 'no language'}: say sh, console, python or text"
        if kind == "file":
            assert argument, f"{at}: a file block names its file"
            body = "\n".join(lines)
            steps.append(Step(at, f"cat >{shlex.quote(argument)} <<'EXAMPLE'\n{body}\nEXAMPLE"))
            continue
        if language == "text" or kind == "skip":
            assert kind != "skip" or argument, f"{at}: a skipped block says why"
            continue
        status = int(argument) if kind == "exit" else 0
        assert kind != "exit" or status != 0, f"{at}: an example meant to fail gives its exit status"
        if language == "python":
            steps.append(Step(at, f"{shlex.quote(sys.executable)} - <<'EXAMPLE'\n" + "\n".join(lines) + "\nEXAMPLE", status, printed(lines)))
        elif language == "sh":
            for offset, line in enumerate(lines):
                assert not line.endswith("\\"), f"{name}:{start + offset + 1}: one command a line, no continuation"
                if line.strip() and not line.lstrip().startswith("#"):
                    steps.append(Step(f"{name}:{start + offset + 1}", line, status))
        else:
            assert lines and lines[0].startswith("$ "), f"{at}: a console block begins with a $ line"
            for offset, line in enumerate(lines):
                if line.startswith("$ "):
                    steps.append(Step(f"{name}:{start + offset + 1}", line[2:], status, []))
                elif steps and steps[-1].output is not None:
                    steps[-1].output.append(line.rstrip())
    return steps


def simulator_variables() -> list[str]:
    """The variables the simulator reads, from their one list."""
    return subprocess.run([TREE / "tools/simulator-variables"], check=True, capture_output=True,
                          text=True).stdout.split()


def environment(work: Path, vnxcam: Path) -> dict[str, str]:
    """The page's whole simulator environment: none of the caller's simulator
    or recorder settings, a flash image and modules in the page's folder, a
    default state folder that cannot be made, and vnxcam first on PATH."""
    theirs = set(simulator_variables())
    env = {name: value for name, value in os.environ.items()
           if name not in theirs and not name.startswith("VNXREC_")}
    env["XDG_STATE_HOME"] = NO_STATE_HOME
    env["VNXSIM_FLASH"] = str(work / "flash.img")
    env["VNXSIM_STATE"] = str(work / "state")
    env["PATH"] = f"{vnxcam.parent}{os.pathsep}{env.get('PATH', '')}"
    env["VNXCAM"] = str(vnxcam)
    env["PYTHONPATH"] = str(TREE / "python")
    return env


def script(steps: list[Step], results: Path) -> str:
    """One shell for the whole page: each step's output and status into files,
    and the first step that exits otherwise than it must ends the run."""
    parts = []
    for number, step in enumerate(steps):
        out, status = results / f"{number}.out", results / f"{number}.status"
        parts.append(f"{{\n{step.script}\n}} >{shlex.quote(str(out))} 2>&1 </dev/null\n"
                     f"s=$?; echo $s >{shlex.quote(str(status))}; [ $s -eq {step.status} ] || exit 100\n")
    return "".join(parts)


def vnxcam_program() -> Path:
    if "VNXCAM" not in os.environ:
        pytest.skip("no vnxcam: set VNXCAM")
    return Path(os.environ["VNXCAM"]).resolve()


@pytest.mark.parametrize("name", PAGES)
def test_examples_of_page(name: str, tmp_path: Path) -> None:
    steps = parse(name)
    work, results = tmp_path / "page", tmp_path / "results"
    work.mkdir()
    results.mkdir()
    run = subprocess.run(["bash", "-c", script(steps, results)], cwd=work,
                         env=environment(work, vnxcam_program()), timeout=600)
    for number, step in enumerate(steps):
        status_file = results / f"{number}.status"
        assert status_file.exists(), f"{step.where}: did not run (the shell ended with {run.returncode})"
        said = (results / f"{number}.out").read_text(errors="replace").replace("\r\n", "\n")
        status = int(status_file.read_text())
        assert status == step.status, f"{step.where}: {step.script}\nexit {status}, not {step.status}:\n{said}"
        if step.output is not None:
            assert [line.rstrip() for line in said.splitlines()] == step.output, f"{step.where}: {step.script}\n{said}"


def test_pages_are_read() -> None:
    """Every page is found, and the command pages have steps that run."""
    assert {"README.md", "docs/user/vnxcam.md", "docs/user/python.md"} <= set(PAGES)
    assert parse("docs/user/vnxcam.md") and parse("docs/user/python.md")


def options(vnxcam: Path, words: list[str]) -> set[str]:
    """The options that vnxcam WORDS --help shows, and those of its subcommands."""
    shown = subprocess.run([str(vnxcam), *words, "--help"], capture_output=True, text=True, check=True).stdout
    section, found, commands = None, set(), []
    for line in shown.splitlines():
        if line.endswith(":") and not line.startswith(" "):
            section = line
        elif section == "Options:":
            found.update(re.findall(r"(?<![\w-])--[a-z][a-z-]*", line.split("  ", 2)[1] if line.startswith("  ") else ""))
        elif section == "Subcommands:" and line.startswith("  "):
            commands.append(line.split()[0])
    for command in commands:
        found |= options(vnxcam, [*words, command])
    return found


def test_vnxcam_page_names_every_option() -> None:
    vnxcam = vnxcam_program()
    shown = options(vnxcam, [])
    page = (TREE / "docs" / "user" / "vnxcam.md").read_text()
    named = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", page))
    assert {"--yes", "--expect", "--page", "--no-expect"} <= shown, f"the help read as {sorted(shown)}"
    assert shown <= named, f"docs/user/vnxcam.md does not name {sorted(shown - named)}"


def anchors(page: Path) -> set[str]:
    """The anchors of a page's headings, as the Markdown renderers make them."""
    headings = re.findall(r"^#+ (.*)$", re.sub(r"```.*?```", "", page.read_text(), flags=re.S), re.M)
    return {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-") for heading in headings}


def test_links_lead_somewhere() -> None:
    """Every link between the manual's pages names a file, and a heading of
    it, that exists."""
    broken = []
    for page in [TREE / "README.md", TREE / "CONTRIBUTING.md", *sorted((TREE / "docs").glob("**/*.md"))]:
        text = re.sub(r"```.*?```", "", page.read_text(), flags=re.S)
        for link in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", link):
                continue
            path, _, anchor = link.partition("#")
            target = (page.parent / path).resolve() if path else page
            if not target.exists() or (anchor and anchor not in anchors(target)):
                broken.append(f"{page.relative_to(TREE)}: {link}")
    assert not broken, "links that lead nowhere:\n" + "\n".join(broken)
