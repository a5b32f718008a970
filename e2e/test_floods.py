"""Floods of bridge calls: a frame of another site cannot stall the window or fill the shell's
memory with calls it may not make, and a page's large calls are bounded."""

import os
import time
import unittest

from harness import Case

MiB = 1 << 20

# A frame of another site fires 24 calls with 50 MiB of arguments each, all at once, then tells
# the workbench, which times its own call from that moment.
FLOOD = b"""<!doctype html><meta charset="utf-8"><script>
const big = "x".repeat(50 << 20);
const calls = [];
for (let i = 0; i < 24; i++) {
  calls.push(__quillmereBridge.invoke("plugin:app|version", {data: big}).then(
      () => "admitted", (e) => String(e)));
}
parent.postMessage("flooding", "*");
Promise.all(calls).then((answers) => fetch("/__report", {method: "POST", mode: "no-cors",
    body: JSON.stringify({event: "flood", answers})}));
</script>"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the line
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Floods(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/flood"] = lambda h: h.send(200, FLOOD)
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/bridge.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/bridge.html"))

    def test_refused_calls_with_large_arguments_cost_the_window_nothing(self):
        other = self.server.origin.replace("127.0.0.1", "localhost")
        before = cpu_seconds(self.sh.proc.pid)
        self.server.run_js(f"""
            addEventListener("message", async (e) => {{
              if (e.data !== "flooding") return;
              const t0 = performance.now();
              const answer = await call("plugin:app|version");
              report({{event: "own", ms: performance.now() - t0, answer}});
            }});
            const f = document.createElement("iframe");
            f.src = "{other}/flood";
            document.body.appendChild(f);""")
        own = self.server.wait_report(lambda r: r.get("event") == "own", timeout=120)
        flood = self.server.wait_report(lambda r: r.get("event") == "flood", timeout=120)
        spent = cpu_seconds(self.sh.proc.pid) - before
        self.assertEqual(flood["answers"], ["Command plugin:app|version not allowed by ACL"] * 24)
        self.assertEqual(own["answer"], {"ok": True, "value": "0.1.7"})
        self.assertLess(own["ms"], 1000, own)
        self.assertLess(spent, 2.0, f"the UI process spent {spent:.2f} CPU s on the flood")
        self.assertIsNone(self.sh.proc.poll(), self.sh.log())

    def test_large_arguments_reach_admitted_commands_up_to_the_limit(self):
        got = self.server.ask("""(async () => {
            const one = "y".repeat(1 << 20);
            const echoed = await call("plugin:bridge-test|echo", {big: one, n: 7});
            const over = await call("plugin:bridge-test|echo", {big: "z".repeat((64 << 20) + 1)});
            // Characters that take three bytes in UTF-8 count by what is sent.
            const wide = await call("plugin:bridge-test|echo", {big: "\\u20ac".repeat(30 << 20)});
            return {echoed: echoed.ok && echoed.value.args.big === one && echoed.value.args.n,
                    over, wide};
        })()""", timeout=120)["value"]
        too_large = {"ok": False,
                     "error": "bridge request refused: its arguments are larger than 64 MiB"}
        self.assertEqual(got, {"echoed": 7, "over": too_large, "wide": too_large})


if __name__ == "__main__":
    unittest.main()
