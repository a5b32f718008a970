// Links that ask for a new window, and Ctrl- or Shift-clicks on links, would do nothing in a
// shell that opens no windows: hand their web, mail and phone addresses to the OS instead.
(function () {
  "use strict";
  var handedOut = ["http:", "https:", "mailto:", "tel:"];

  function findLink(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var entry = path[i];
      if (entry instanceof Node && entry.nodeName.toUpperCase() === "A") return entry;
    }
    return null;
  }

  // Bubbling phase on the window: the page's own handlers have run by now.
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented) return;
    if (event.button !== 0) return;
    if (event.metaKey || event.altKey) return;
    var link = findLink(event);
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url = new URL(link.href);
    if (handedOut.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    window.__quillmereBridge.invoke("plugin:opener|open_url", {url: url});
  });
})();
