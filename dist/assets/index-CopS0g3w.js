// Start page: asks the update service for a newer version and offers it, offers the installer
// download when the automatic update is unavailable, then hands the window to the workbench.

const WORKBENCH_URL = "https://quillmere.com/?desktop=1";
const INSTALLER_URL = "https://quillmere.com/desktop/corvane-quenlow-setup.exe";

const bridge = () => window.__quillmereBridge;

export function invoke(cmd, args = {}, options) {
  return bridge().invoke(cmd, args, options);
}

// Messages from a command, numbered from 0; they may arrive in any order, and the handler
// gets each once, in index order.
export class Channel {
  #next = 0;
  #end;
  #early = new Map();
  onmessage = () => {};

  constructor(onmessage) {
    if (onmessage) this.onmessage = onmessage;
    this.id = bridge().transformCallback((m) => this.#receive(m), false);
  }

  #receive({ index, message, ...rest }) {
    if ("end" in rest) {
      if (index === this.#next) bridge().unregisterCallback(this.id);
      else this.#end = index;
      return;
    }
    if (index !== this.#next) {
      this.#early.set(index, message);
      return;
    }
    this.onmessage(message);
    this.#next++;
    while (this.#early.has(this.#next)) {
      this.onmessage(this.#early.get(this.#next));
      this.#early.delete(this.#next++);
    }
    if (this.#next === this.#end) bridge().unregisterCallback(this.id);
  }

  toJSON() {
    return "__CHANNEL__:" + this.id;
  }
}

// An object the shell keeps for this page.
export class Resource {
  constructor(rid) {
    this.rid = rid;
  }

  close() {
    return invoke("plugin:resources|close", { rid: this.rid });
  }
}

// The update service takes headers as a list of name and value pairs.
function updaterOptions(options) {
  const h = options?.headers;
  if (!h) return options;
  const pairs = Array.isArray(h) ? h : h instanceof Headers ? [...h] : Object.entries(h);
  return { ...options, headers: pairs };
}

export class Update extends Resource {
  #bytes;

  constructor({ rid, currentVersion, version, date, body, rawJson }) {
    super(rid);
    Object.assign(this, { available: true, currentVersion, version, date, body, rawJson });
  }

  async download(onEvent, options) {
    const args = { onEvent: new Channel(onEvent), rid: this.rid, ...updaterOptions(options) };
    this.#bytes = new Resource(await invoke("plugin:updater|download", args));
  }

  async install() {
    if (!this.#bytes) throw new Error("Update.install called before Update.download");
    await invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: this.#bytes.rid });
    this.#bytes = undefined;
  }

  async downloadAndInstall(onEvent, options) {
    const args = { onEvent: new Channel(onEvent), rid: this.rid, ...updaterOptions(options) };
    await invoke("plugin:updater|download_and_install", args);
  }

  async close() {
    await this.#bytes?.close();
    await super.close();
  }
}

export async function check(options) {
  const metadata = await invoke("plugin:updater|check", { ...updaterOptions(options) });
  return metadata ? new Update(metadata) : null;
}

export async function openUrl(url, openWith) {
  await invoke("plugin:opener|open_url", { url, with: openWith });
}

export async function restart() {
  await invoke("plugin:process|restart");
}

async function offerInstaller(version, reason) {
  const first = version ? `发现新版本 ${version}。` : "检测到当前可能不是最新版。";
  if (!window.confirm([first, reason, "是否打开最新版安装包下载页面？"].join("\n"))) return;
  try {
    await openUrl(INSTALLER_URL);
  } catch (error) {
    console.warn("[Corvane Desktop] failed to open latest installer:", error);
    window.location.href = INSTALLER_URL;
  }
}

async function promptForUpdate() {
  let update;
  try {
    update = await check();
  } catch (error) {
    console.warn("[Corvane Desktop] update check failed:", error);
    await offerInstaller(undefined, "自动更新检测失败。");
    return;
  }
  if (!update || !window.confirm(`发现新版本 ${update.version}，是否现在在线更新？`)) return;
  try {
    await update.downloadAndInstall();
    await restart();
  } catch (error) {
    console.warn("[Corvane Desktop] update install failed:", error);
    await offerInstaller(update.version, "自动更新安装失败。");
  }
}

// replace: the start page does not stay in the window's history.
promptForUpdate().finally(() => window.location.replace(WORKBENCH_URL));
