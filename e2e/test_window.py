import unittest

from harness import Case, Shell, Xvfb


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
        # The desktop entry's drawing at every size, the larger ones too (GTK hands the window
        # manager sizes up to 128 px).
        icons = shell.xprop(wid, "_NET_WM_ICON")
        for size in (16, 24, 32, 48, 64, 128):
            self.assertIn(f"Icon ({size} x {size})", icons)
        shell.close(wid)
        self.assertEqual(shell.wait(), 0, shell.log())

    def test_a_small_screen_gets_a_window_that_fits(self):
        # Without a window manager the work area is the whole screen.
        for screen, size, minimum in (("1200x780", (1200, 780), "1100 by 720"),
                                      ("1024x640", (1024, 640), "1024 by 640")):
            with self.subTest(screen):
                xvfb = Xvfb(screen + "x24")
                self.addCleanup(xvfb.stop)
                shell = Shell(xvfb, self.server.origin)
                self.shells.append(shell)
                wid = shell.start().window_id()
                self.assertEqual(shell.geometry(wid),
                                 {"x": 0, "y": 0, "width": size[0], "height": size[1]})
                self.assertIn(f"minimum size: {minimum}", shell.xprop(wid, "WM_NORMAL_HINTS"))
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
