"""The bridge in the real shell: the policy's texts, argument errors, caller origins taken
from the engine per frame, channels, resources and worker commands."""

import time
import unittest

from harness import Case
from recorder import Desktop


class Bridge(Case, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/bridge.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/bridge.html"))

    def call(self, cmd, args=None):
        args_js = "undefined" if args is None else repr(args).replace("True", "true")
        return self.server.ask(f"call({cmd!r}, {args_js})")["value"]

    def test_texts_of_refusal_argument_errors_and_not_found(self):
        cases = [
            ("plugin:app|version", {}, {"ok": True, "value": "0.1.7"}),
            ("plugin:app|identifier", {}, {"ok": True, "value": "com.corvane.tamsel.quenlow"}),
            ("plugin:app|name", {}, {"ok": True, "value": "Quillmere"}),
            ("plugin:window|close", {},
             {"ok": False, "error": "Command plugin:window|close not allowed by ACL"}),
            ("plugin:window|no_such_command", {},
             {"ok": False, "error": "Command plugin:window|no_such_command not allowed by ACL"}),
            ("plugin:corvane-external-link-guard|anything", {},
             {"ok": False,
              "error": "Command plugin:corvane-external-link-guard|anything not allowed by ACL"}),
            ("no_such_app_command", {}, {"ok": False, "error": "Command no_such_app_command not found"}),
            ("plugin:bridge-test|fail", {},
             {"ok": False, "error": "invalid args `message` for command `fail`: command fail "
                                    "missing required key message"}),
            ("plugin:bridge-test|fail", {"message": 5},
             {"ok": False, "error": "invalid args `message` for command `fail`: invalid type: "
                                    "integer `5`, expected a string"}),
            ("plugin:bridge-test|fail", {"message": "as asked"}, {"ok": False, "error": "as asked"}),
            # A NUL does not cut the text short.
            ("plugin:bridge-test|fail", {"message": "before\x00after"},
             {"ok": False, "error": "before\ufffdafter"}),
            ("plugin:resources|close", {"rid": -1},
             {"ok": False, "error": "invalid args `rid` for command `close`: invalid value: "
                                    "integer `-1`, expected u32"}),
        ]
        for cmd, args, expected in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(self.call(cmd, args), expected)

    def test_the_caller_is_what_the_engine_says(self):
        echo = self.call("plugin:bridge-test|echo", {"origin": "https://quillmere.com"})
        self.assertTrue(echo["ok"], echo)
        self.assertEqual(echo["value"]["origin"], self.server.origin)
        self.assertEqual(echo["value"]["url"], self.server.origin + "/bridge.html")
        self.assertEqual(echo["value"]["window"], "main")

        cross = self.server.origin.replace("127.0.0.1", "localhost")
        frames = {
            "cross-site": f"<iframe src='{cross}/bridge-frame.html?kind=cross-site&"
                          f"home={self.server.origin}'></iframe>",
            "sandboxed": "<iframe sandbox='allow-scripts' "
                         "src='/bridge-frame.html?kind=sandboxed'></iframe>",
            "same-site": "<iframe src='/bridge-frame.html?kind=same-site'></iframe>",
        }
        for html in frames.values():
            self.server.run_js(f"document.body.insertAdjacentHTML('beforeend', {html!r})")
        results = {}
        for kind in frames:
            results[kind] = self.server.wait_report(
                lambda r, k=kind: r.get("event") == "frame-result" and r["kind"] == k)
        refused = "Command plugin:bridge-test|echo not allowed by ACL"
        self.assertEqual(results["cross-site"]["own"], {"ok": False, "error": refused})
        self.assertEqual(results["cross-site"]["child"],
                         {"ok": False, "error": "Command plugin:app|version not allowed by ACL"})
        self.assertEqual(results["cross-site"]["reachParent"], "SecurityError")
        # Its child's bridge object, kept after the child went on to the workbench's origin.
        self.assertEqual(results["cross-site"]["stale"],
                         {"ok": False, "error": "the document that made this call is gone"})
        self.assertEqual(results["sandboxed"]["origin"], "null")
        self.assertEqual(results["sandboxed"]["own"], {"ok": False, "error": refused})
        self.assertTrue(results["same-site"]["own"]["ok"], results["same-site"])
        self.assertEqual(results["same-site"]["own"]["value"]["origin"], self.server.origin)
        self.assertEqual(results["same-site"]["child"], {"ok": True, "value": "0.1.7"})

    def test_a_channel_delivers_shuffled_messages_in_order(self):
        got = self.server.ask("""new Promise((resolve) => {
            const seen = [];
            const ch = makeChannel((m) => { seen.push(m.n); if (seen.length === 1000) resolve(seen); });
            __quillmereBridge.invoke("plugin:bridge-test|channel",
                                     {onEvent: ch.arg, count: 1000, order: "shuffle"});
        })""", timeout=30)["value"]
        self.assertEqual(got, list(range(1000)))
        bad = self.call("plugin:bridge-test|channel", {"onEvent": "channel-7", "count": 1})
        self.assertEqual(bad["error"], "invalid args `onEvent` for command `channel`: invalid "
                         "channel value `channel-7`, expected a string in the `__CHANNEL__:ID` format")

    def test_resources_close_once(self):
        rid = self.call("plugin:bridge-test|store", {})["value"]
        self.assertEqual(self.call("plugin:resources|close", {"rid": rid}), {"ok": True, "value": None})
        self.assertEqual(self.call("plugin:resources|close", {"rid": rid}),
                         {"ok": False, "error": f"The resource id {rid} is invalid."})

    def test_worker_commands_answer_in_call_order_of_completion(self):
        got = self.server.ask("""Promise.all([
            __quillmereBridge.invoke("plugin:bridge-test|slow", {ms: 300, tag: "a"}),
            __quillmereBridge.invoke("plugin:app|version")])""")["value"]
        self.assertEqual(got, [{"ms": 300, "tag": "a"}, "0.1.7"])

    def test_frames_added_and_removed_leave_no_bridge_records(self):
        # The test build's web-process extension answers web_process itself, after a full
        # garbage collection: its live per-frame and per-object records and its resident size.
        self.server.run_js("""window.probe = () =>
            __quillmereBridge.invoke("plugin:bridge-test|web_process");
          window.thousandFrames = async () => {
            for (let i = 0; i < 1000; i += 50) {
              const frames = [];
              for (let j = 0; j < 50; j++) frames.push(document.body.appendChild(
                  document.createElement("iframe")));
              await Promise.all(frames.map((f) =>
                  f.contentWindow.__quillmereBridge.invoke("plugin:app|version")));
              frames.forEach((f) => f.remove());
            }
          };""")
        before = self.server.ask("probe()")["value"]
        self.server.ask("thousandFrames()", timeout=120)  # the engine's caches fill up
        warm = self.server.ask("probe()")["value"]
        self.server.ask("thousandFrames()", timeout=120)
        after = self.server.ask("probe()")["value"]
        self.assertEqual(after["frames"], before["frames"], after)
        # The collector scans the stack conservatively and may keep one or two for a while.
        self.assertLessEqual(after["objects"], before["objects"] + 2, after)
        # Keeping each removed frame's window alive cost about 500 MiB per thousand; from one
        # thousand to the next the size moves by some 30 MiB either way.
        self.assertLess(after["rssKiB"] - warm["rssKiB"], 64 * 1024, (before, warm, after))

    def test_the_bridge_object_resists_tampering(self):
        got = self.server.ask("""(() => {
            const b = window.__quillmereBridge;
            try { window.__quillmereBridge = null; } catch (e) {}
            try { delete window.__quillmereBridge; } catch (e) {}
            try { b.invoke = null; } catch (e) {}
            return [window.__quillmereBridge === b, typeof b.invoke, Object.isFrozen(b),
                    Object.keys(b).sort().join()];
        })()""")["value"]
        self.assertEqual(got, [True, "function", True, "invoke,transformCallback,unregisterCallback"])


class HostileFrames(Case, unittest.TestCase):
    """A frame of another site inside the workbench calls through its own bridge object, its
    child's, and its children's objects kept while each child is sent to a workbench or built-in
    document by every way there is; nothing it asks for is done."""

    PLAIN = b"<!doctype html><p>a workbench page</p>"

    def setUp(self):
        super().setUp()
        self.desktop = Desktop()
        self.addCleanup(self.desktop.cleanup)
        routes = {
            "/plain": lambda h: h.send(200, self.PLAIN),
            "/csp-none": lambda h: h.send(200, self.PLAIN,
                                          headers={"Content-Security-Policy": "script-src 'none'"}),
            "/no-content": lambda h: h.send(204, b""),
            "/download": lambda h: h.send(200, self.PLAIN, headers={
                "Content-Disposition": "attachment; filename=page.html"}),
        }
        self.sh = self.shell(home=self.desktop.home, env=self.desktop.env())
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.routes.update(routes)
        self.server.run_js("location.href = '/bridge.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/bridge.html"))

    def test_no_way_lets_another_site_call_as_the_workbench(self):
        home = self.server.origin
        hostile = home.replace("127.0.0.1", "localhost")
        frame = f"<iframe src='{hostile}/hostile-frame.html?home={home}'></iframe>"
        self.server.run_js(f"document.body.insertAdjacentHTML('beforeend', {frame!r})")
        rows = self.server.wait_report(lambda r: r.get("event") == "hostile", timeout=60)["rows"]
        gone = "the document that made this call is gone"
        acl = ["Command plugin:app|version not allowed by ACL",
               "Command plugin:opener|open_url not allowed by ACL",
               "Command plugin:process|exit not allowed by ACL"]
        # A document that is still the child's calls as itself: another site, refused by the policy.
        as_itself = {"own", "child", "204", "download", "document.open"}
        for way, answers in rows.items():
            with self.subTest(way=way):
                expected = acl if way in as_itself else [gone] * 3
                self.assertEqual(answers, [{"ok": False, "error": e} for e in expected])
        time.sleep(0.5)  # an open or an exit would have happened by now
        self.assertEqual(self.desktop.records(), [])
        self.assertIsNone(self.sh.proc.poll(), self.sh.log())
        self.assertEqual(self.server.ask("call('plugin:app|version')")["value"],
                         {"ok": True, "value": "0.1.7"})

    def test_a_workbench_frame_sent_away_and_back_has_a_new_bridge_object(self):
        other = self.server.origin.replace("127.0.0.1", "localhost")
        got = self.server.ask(f"""(async () => {{
            const f = document.createElement("iframe");
            const loaded = () => new Promise((r) => f.onload = () => setTimeout(r, 50));
            let l = loaded(); f.src = "/plain"; document.body.appendChild(f); await l;
            const kept = f.contentWindow.__quillmereBridge;
            l = loaded(); f.src = "{other}/plain"; await l;
            l = loaded(); history.back(); await l;
            const fresh = f.contentWindow.__quillmereBridge;
            const answer = (b) => b.invoke("plugin:app|version").catch(String);
            return [fresh === kept, await answer(kept), await answer(fresh)];
        }})()""")
        self.assertEqual(got.get("value"), [False, "the document that made this call is gone",
                                            "0.1.7"], got)


if __name__ == "__main__":
    unittest.main()
