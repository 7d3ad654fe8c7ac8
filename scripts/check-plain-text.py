#!/usr/bin/env python3
"""Finds QML that could show outside text as styled text.

Names, addresses, notes and the service's messages reach the screens as
data. Qt Quick's Text (and the controls built on it) treats a string that
looks like HTML as rich text: "<img src=x>" loads an image (and crashes Qt
6.4 inside a drop-down's list), "<b>" restyles the rest. So, under src/:

- a Text or Label whose text is not a string literal sets
  `textFormat: Text.PlainText`;
- a control that draws its own label (Button, ItemDelegate, CheckBox, ...)
  and is given a text that is not a literal brings a contentItem of its own;
- no ComboBox but the shared ChoiceBox, whose field and list are plain text;
- a tool tip's text is a literal, or the line says `// our own text` where a
  component passes on the literals its users give it.

Prints each finding as FILE:LINE: why, and exits 1 when there is any.

    scripts/check-plain-text.py [DIR...]   (default: src)
"""

import pathlib
import re
import sys

TEXT_TYPES = {"Text", "Label"}
# Controls whose default content draws `text` with the style's own Text.
LABELLED_CONTROLS = {
    "Button", "ItemDelegate", "CheckBox", "RadioButton", "Switch", "SwitchDelegate", "CheckDelegate",
    "RadioDelegate", "TabButton", "MenuItem", "ToolButton", "RoundButton", "DelayButton", "DialogButton",
}
CHOICE_BOX = pathlib.Path("src/app/components/ChoiceBox.qml")
LITERAL = re.compile(r'^"(?:[^"\\]|\\.)*"$|^qsTr\("(?:[^"\\]|\\.)*"\)$')
OPENING = re.compile(r'(?:component\s+\w+\s*:\s*)?([A-Z][\w.]*)\s*\{')


def strip(source):
    """The source with comments and string contents blanked (lengths kept),
    so that braces and colons inside them count for nothing."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", source[i:j]))
            i = j
        elif c in "\"'`":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out.append(c + "s" * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Block:
    def __init__(self, kind, line):
        self.kind = kind
        self.line = line
        self.chars = []  # (line, raw character) written directly in this block

    def statements(self):
        """(line, statement) for each statement at this block's own depth."""
        out, current, first = [], [], None
        for line, ch in self.chars + [(0, "\n")]:
            if ch in "\n;":
                text = "".join(current).strip()
                if text:
                    out.append((first, text))
                current, first = [], None
            else:
                if first is None and not ch.isspace():
                    first = line
                current.append(ch)
        return out


def blocks(source):
    """Every object block, with what is written directly in it (not in the
    blocks it holds)."""
    plain = strip(source)
    stack, found = [], []
    line = 1
    i, n = 0, len(plain)
    while i < n:
        m = OPENING.match(plain, i)
        if m and (i == 0 or not (plain[i - 1].isalnum() or plain[i - 1] in "._")):
            if stack:
                stack[-1].chars.append((line, "\n"))  # the child ends the statement before it
            block = Block(m.group(1), line)
            stack.append(block)
            found.append(block)
            line += plain.count("\n", i, m.end())
            i = m.end()
            continue
        ch = plain[i]
        if ch == "{":
            stack.append(Block("", line))  # a JavaScript block or object
        elif ch == "}" and stack:
            stack.pop()
            if stack:
                stack[-1].chars.append((line, "\n"))
        elif stack:
            stack[-1].chars.append((line, source[i]))
        if ch == "\n":
            line += 1
        i += 1
    return found


def value_of(statement, name):
    m = re.match(re.escape(name) + r"\s*:\s*(.*?)\s*(?://.*)?$", statement, re.S)
    return m.group(1) if m else None


def check(path):
    problems = []
    source = path.read_text(encoding="utf-8")
    for block in blocks(source):
        if not block.kind:
            continue
        own = block.statements()
        texts = [(n, value_of(st, "text")) for n, st in own if value_of(st, "text") is not None]
        dynamic = [(n, v) for n, v in texts if not LITERAL.match(v)]
        if block.kind in TEXT_TYPES and dynamic:
            if not any(re.match(r"textFormat\s*:\s*Text\.PlainText\b", st) for _, st in own):
                problems.append((dynamic[0][0], f"{block.kind} shows \"{dynamic[0][1]}\" without textFormat: Text.PlainText"))
        if block.kind in LABELLED_CONTROLS and dynamic:
            if not any(re.match(r"contentItem\s*:", st) for _, st in own):
                problems.append((dynamic[0][0], f"{block.kind} draws \"{dynamic[0][1]}\" with its style's label: give it a plain-text contentItem"))
        if block.kind == "ComboBox" and not path.as_posix().endswith(CHOICE_BOX.as_posix()):
            problems.append((block.line, "a ComboBox's default field and list are styled text: use ChoiceBox"))
        for n, st in own:
            v = value_of(st, "ToolTip.text")
            if v is not None and not LITERAL.match(v):
                raw = source.split("\n")[n - 1]
                if "our own text" not in raw:
                    problems.append((n, f"tool tip shows \"{v}\": only literals (or `// our own text`)"))
    return sorted(set(problems))


def main(argv):
    roots = [pathlib.Path(a) for a in argv[1:]] or [pathlib.Path("src")]
    found = 0
    for root in roots:
        for path in sorted(root.rglob("*.qml")):
            for line, why in check(path):
                print(f"{path}:{line}: {why}")
                found += 1
    if found:
        print(f"{found} place(s) could show outside text as styled text", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
