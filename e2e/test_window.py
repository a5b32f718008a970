import unittest

from harness import Case


class MainWindow(Case, unittest.TestCase):
    def test_window_geometry_title_address_and_exit(self):
        shell = self.shell()
        report = self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.assertEqual(report["href"], self.server.origin + "/?desktop=1")
        wid = shell.window_id()
        # Centred on the 1920x1080 screen at 1280x820.
        self.assertEqual(shell.geometry(wid), {"x": 320, "y": 130, "width": 1280, "height": 820})
        hints = shell.xprop(wid, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 1100 by 720", hints)
        self.assertNotIn("maximum size", hints)
        self.assertIn('"Quillmere"', shell.xprop(wid, "_NET_WM_NAME"))
        self.assertIn("Icon (16 x 16)", shell.xprop(wid, "_NET_WM_ICON"))
        shell.close(wid)
        self.assertEqual(shell.wait(), 0, shell.log())

    def test_local_storage_survives_a_restart(self):
        first = self.shell()
        self.assertIsNone(self.server.wait_report()["visitsBefore"])
        first.close(first.window_id())
        self.assertEqual(first.wait(), 0, first.log())
        with self.server.cond:
            self.server.reports.clear()
        second = self.shell(home=first.home)
        self.assertEqual(self.server.wait_report()["visitsBefore"], "1")
        second.close(second.window_id())
        self.assertEqual(second.wait(), 0, second.log())


if __name__ == "__main__":
    unittest.main()
