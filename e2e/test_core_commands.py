"""The core command table (tests/core_commands/*.json), row by row, from the workbench document
of the real window; the facts a row names are measured from outside, with X's tools."""

import glob
import json
import os
import unittest

from harness import Case, ROOT

TABLE = os.path.join(ROOT, "tests", "core_commands")
TYPES = {"null": lambda v: v is None, "boolean": lambda v: isinstance(v, bool),
         "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
         "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
         "string": lambda v: isinstance(v, str), "array": lambda v: isinstance(v, list),
         "object": lambda v: isinstance(v, dict)}


def substitute(value, kept):
    """The value with each {"$kept": name} replaced by what was kept."""
    if isinstance(value, dict):
        if set(value) == {"$kept"}:
            return kept[value["$kept"]]
        return {k: substitute(v, kept) for k, v in value.items()}
    if isinstance(value, list):
        return [substitute(v, kept) for v in value]
    return value


def mismatch(want, got, facts, kept, where="answer"):
    """None when got matches want, else why not."""
    if isinstance(want, dict) and len(want) == 1 and next(iter(want)).startswith("$"):
        kind, arg = next(iter(want.items()))
        if kind == "$any":
            return None if TYPES[arg](got) else f"{where}: {got!r} is not of type {arg}"
        if kind == "$kept":
            return mismatch(kept[arg], got, facts, kept, where)
        if kind == "$outside":
            return mismatch(facts[arg], got, facts, kept, where)
        raise AssertionError(f"unknown matcher {kind}")
    if isinstance(want, dict):
        if not isinstance(got, dict) or set(got) != set(want):
            return f"{where}: {got!r} is not {want!r}"
        for k in want:
            why = mismatch(want[k], got[k], facts, kept, f"{where}.{k}")
            if why:
                return why
        return None
    if isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            return f"{where}: {got!r} is not {want!r}"
        for i, (w, g) in enumerate(zip(want, got)):
            why = mismatch(w, g, facts, kept, f"{where}[{i}]")
            if why:
                return why
        return None
    same_type = isinstance(got, bool) == isinstance(want, bool)
    return None if same_type and got == want else f"{where}: {got!r} is not {want!r}"


def steps_of(row):
    if "steps" in row:
        return row["steps"]
    return [{k: row[k] for k in ("call", "args", "expect", "keep") if k in row}]


class CoreCommandTable(Case, unittest.TestCase):
    def test_every_row_answers_as_the_table_says(self):
        self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/core.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/core.html"))
        files = sorted(glob.glob(os.path.join(TABLE, "*.json")))
        self.assertTrue(files, "no table in " + TABLE)
        for path in files:
            with open(path, encoding="utf-8") as f:
                rows = json.load(f)
            for row in rows:
                with self.subTest(file=os.path.basename(path), row=row["name"]):
                    self.run_row(row)

    def facts(self):
        """The window's geometry and the screen, as X reports them."""
        sh = self.shells[0]
        g = sh.geometry(sh.window_id())
        root = sh.geometry(int(sh.x("xwininfo", "-root").stdout.split("Window id:")[1].split()[0], 16))
        size = {"width": g["width"], "height": g["height"]}
        position = {"x": g["x"], "y": g["y"]}
        screen = {"width": root["width"], "height": root["height"]}
        return {"inner_size": size, "outer_size": size,
                "inner_position": position, "outer_position": position,
                "monitor": {"name": "screen", "size": screen, "position": {"x": 0, "y": 0},
                            "workArea": {"position": {"x": 0, "y": 0}, "size": screen},
                            "scaleFactor": 1.0}}

    def run_row(self, row):
        kept = {}
        for i, step in enumerate(steps_of(row)):
            args = substitute(step.get("args", {}), kept)
            answer = self.server.ask(f"call({json.dumps(step['call'])}, {json.dumps(args)})")
            self.assertNotIn("error", answer, answer)
            answer = answer["value"]
            want = step["expect"]
            where = f"step {i} ({step['call']})"
            if isinstance(want, dict) and set(want) == {"$error"}:
                self.assertEqual(answer, {"ok": False, "error": want["$error"]}, where)
                continue
            self.assertTrue(answer["ok"], f"{where}: refused: {answer.get('error')}")
            why = mismatch(want, answer["value"], self.facts(), kept, where)
            self.assertIsNone(why, why)
            if "keep" in step:
                kept[step["keep"]] = answer["value"]


if __name__ == "__main__":
    unittest.main()
