/*
** The headless driver: pagepeek over the in-memory backend, with input
** read from a steps file and a clock that moves only when a step says so.
**
** Every step is read and checked before the program starts, so a bad
** steps file ends the run with status 1 before anything is written.  Paths
** in arguments and steps are taken from the folder pagepeek was started
** in, although loading a page makes its folder the current one.
**
** A page the driver loads (PAGE or a load step) that the runtime refuses
** ends the run with status 1, once the PNG and the log are written as for
** any run, so that a page author's scripts see the failure.  Both outputs
** go through the kit's output files: a failed write leaves the earlier
** file as it was.
*/
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "peek.h"
#include "platform/regularfile.h"
#include "window/headless.h"
#include "winhost/log.h"
#include "winhost/screen.h"

namespace fs = std::filesystem;

namespace {

struct Step {
  enum Kind { Key, Char, Wait, Type, Load, Png } kind;
  wnd::Key key = wnd::Key::Left;
  uint8_t ch = 0;
  uint32_t ms = 0;
  std::string text;  /* the typed line, or an absolute path */
  std::string given; /* a path as the steps file gives it */
};

bool fail(const std::string &msg) {
  std::fprintf(stderr, "pagepeek: %s\n", msg.c_str());
  return false;
}

bool parse_key(const std::string &name, wnd::Key *k) {
  static const std::pair<const char *, wnd::Key> keys[] = {
      {"Left", wnd::Key::Left}, {"Up", wnd::Key::Up}, {"Right", wnd::Key::Right},
      {"Down", wnd::Key::Down}, {"Delete", wnd::Key::Delete}};
  for (const auto &[n, key] : keys)
    if (name == n) {
      *k = key;
      return true;
    }
  return false;
}

/* "C", or the escapes "\r", "\b", "\n", "\\", and "\s" for a space. */
bool parse_char(const std::string &arg, uint8_t *c) {
  if (arg.size() == 1) {
    *c = (uint8_t)arg[0];
    return true;
  }
  if (arg.size() != 2 || arg[0] != '\\') return false;
  switch (arg[1]) {
    case 'r': *c = '\r'; return true;
    case 'b': *c = '\b'; return true;
    case 'n': *c = '\n'; return true;
    case 's': *c = ' '; return true;
    case '\\': *c = '\\'; return true;
  }
  return false;
}

/* A step is a verb and its argument.  A typed line takes the rest of the
** line as it is, a file name the rest without its trailing blanks; the
** other steps one word, which a comment may follow. */
bool parse_step(const std::string &line, const fs::path &base, Step *s, std::string *why) {
  size_t sp = line.find_first_of(" \t");
  std::string verb = line.substr(0, sp), arg;
  if (sp != std::string::npos) {
    arg = line.substr(sp + 1);
    bool rest_of_line = verb == "type" || verb == "load" || verb == "png";
    if (rest_of_line && verb != "type") {
      while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();
    } else if (!rest_of_line) {
      size_t start = arg.find_first_not_of(" \t");
      arg = start == std::string::npos ? "" : arg.substr(start);
      size_t end = arg.find_first_of(" \t");
      if (end != std::string::npos) {
        size_t rest = arg.find_first_not_of(" \t", end);
        if (rest != std::string::npos && arg[rest] != '#') return *why = "extra text after '" + verb + "'", false;
        arg = arg.substr(0, end);
      }
    }
  }
  if (verb == "key") {
    s->kind = Step::Key;
    if (!parse_key(arg, &s->key)) return *why = "unknown key '" + arg + "'", false;
  } else if (verb == "char") {
    s->kind = Step::Char;
    if (!parse_char(arg, &s->ch)) return *why = "bad character '" + arg + "'", false;
  } else if (verb == "wait") {
    s->kind = Step::Wait;
    char *end = nullptr;
    unsigned long v = std::strtoul(arg.c_str(), &end, 10);
    if (arg.empty() || *end || arg[0] == '-' || v > 0x7FFFFFFFul)
      return *why = "bad milliseconds '" + arg + "'", false;
    s->ms = (uint32_t)v;
  } else if (verb == "type") {
    s->kind = Step::Type;
    s->text = arg;
  } else if (verb == "load" || verb == "png") {
    s->kind = verb == "load" ? Step::Load : Step::Png;
    if (arg.empty()) return *why = verb + " needs a file name", false;
    s->text = (base / arg).string();
    s->given = arg;
    if (s->kind == Step::Load && !fs::is_regular_file(s->text))
      return *why = "cannot find page '" + arg + "'", false;
  } else {
    return *why = "unknown step '" + verb + "'", false;
  }
  return true;
}

/* The longest steps line, in bytes before its line feed: a longer one is
** a step the driver cannot read, so an input without line ends is refused
** at its first 64 KiB instead of filling memory. */
constexpr size_t kStepLineMax = 65536;

enum class LineRead { Line, End, TooLong, Error };

/* One line without its line feed. */
LineRead read_line(std::FILE *f, std::string *line) {
  line->clear();
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    if (line->size() == kStepLineMax) return LineRead::TooLong;
    line->push_back((char)c);
  }
  if (c == EOF && std::ferror(f)) return LineRead::Error;
  return c == EOF && line->empty() ? LineRead::End : LineRead::Line;
}

/* The steps are all read before the page is loaded, so the file must end:
** only a regular file is taken (a FIFO would wait for a writer, a device
** such as /dev/zero never ends), opened without waiting. */
bool read_steps(const std::string &file, const fs::path &base, std::vector<Step> *steps) {
  std::FILE *in = rf_fopen(file.c_str());
  if (!in) {
    if (errno == EISDIR) return fail("cannot open steps file '" + file + "': it is a folder");
    if (errno == EINVAL) return fail("cannot open steps file '" + file + "': it is not a regular file");
    return fail("cannot open steps file '" + file + "'");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> closer(in, std::fclose);
  std::string line;
  for (int n = 1;; n++) {
    LineRead got = read_line(in, &line);
    if (got == LineRead::End) break;
    std::string at = file + ":" + std::to_string(n) + ": ";
    if (got == LineRead::Error) return fail("cannot read steps file '" + file + "'");
    if (got == LineRead::TooLong) return fail(at + "line longer than " + std::to_string(kStepLineMax) + " bytes");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    Step s;
    std::string why;
    if (!parse_step(line, base, &s, &why)) return fail(at + why);
    steps->push_back(s);
  }
  return true;
}

/* Turns until no message is pending, then one more, whose tick draws
** what the last message changed. */
bool run_until_idle(wnd::HeadlessBackend &b, int32_t *status) {
  do {
    if (!HostTurn(status)) return false;
  } while (b.Pending() > 0);
  return HostTurn(status);
}

/* `given` is the name as the user gave it, for the refusal's message. */
bool write_png(wnd::HeadlessBackend &b, const std::string &path, const std::string &given) {
  int err = 0;
  if (!b.WritePng(path, &err)) return !of_SayRefused(given.c_str(), err) && fail("cannot write '" + path + "'");
  return true;
}

bool write_log(const std::string &path, const std::string &given, const std::string &text) {
  int err = 0;
  if (of_WriteFile(path.c_str(), text.data(), text.size(), &err) != OF_WRITTEN)
    return !of_SayRefused(given.c_str(), err) && fail("cannot write '" + path + "'");
  return true;
}

/* The message window's text with its CR LF line ends made LF. */
std::string log_text(wnd::HeadlessBackend &b) {
  LogFlush();
  std::string t = b.MessageText(), out;
  for (size_t i = 0; i < t.size(); i++)
    if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) out += t[i];
  return out;
}

/* One step; *running goes false when the loop has ended, after which no
** step may touch the host. */
bool run_step(wnd::HeadlessBackend &b, const Step &s, int32_t *status, bool *running) {
  switch (s.kind) {
    case Step::Key: b.PressKey(wnd::WindowId::Screen, s.key); break;
    case Step::Char: b.TypeChar(wnd::WindowId::Screen, s.ch); break;
    case Step::Type: b.TypeLine(s.text); break;
    case Step::Load: b.ChooseMenu(MENU_LOAD_PAGE, s.text); break;
    case Step::Png: return write_png(b, s.text, s.given);
    case Step::Wait:
      /* A millisecond at a time: every timer fires at its own time. */
      for (uint32_t i = 0; i < s.ms; i++) {
        b.AdvanceClock(1);
        if (!HostTurn(status)) return *running = false, true;
      }
      return true;
  }
  *running = run_until_idle(b, status);
  return true;
}

/* An output never replaces an input, and the log never replaces a PNG:
** checked for every PNG step as well as for --png and --log.  Without
** --log the log goes to standard output, so no PNG may go there too. */
bool check_outputs(const std::string &page, const std::string &steps_file, const std::vector<Step> &steps,
                   const std::string &png, const std::string &log) {
  std::vector<std::string> ins = {page}, pngs;
  if (!steps_file.empty()) ins.push_back(steps_file);
  if (!png.empty()) pngs.push_back(png);
  for (const Step &s : steps) {
    if (s.kind == Step::Load) ins.push_back(s.text);
    if (s.kind == Step::Png) pngs.push_back(s.text);
  }
  std::vector<std::string> outs = pngs;
  if (!log.empty()) outs.push_back(log);
  for (const std::string &out : outs)
    for (const std::string &in : ins)
      if (of_WritesInput(out.c_str(), in.c_str())) return fail("'" + out + "' is an input; choose another output");
  for (const std::string &p : pngs) {
    if (!log.empty() && of_SameOutput(p.c_str(), log.c_str()))
      return fail("the PNG and the log cannot be one file");
    if (log.empty() && of_IsStandardOutput(p.c_str()))
      return fail("'" + p + "' is standard output, where the log goes without --log; name the log with --log");
  }
  return true;
}

}  // namespace

int PeekHeadless(int argc, char **argv) {
  const char *usage = "usage: pagepeek --headless PAGE [--steps FILE] [--png OUT.png] [--log OUT.txt]";
  std::string page, steps_file, png, log;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    std::string *opt = a == "--steps" ? &steps_file : a == "--png" ? &png : a == "--log" ? &log : nullptr;
    if (opt) {
      /* An empty name is refused as every writer refuses it: taken as
      ** "not given" it would drop the PNG, the steps or the log's file. */
      if (i + 1 >= argc || !*argv[i + 1]) return fail(a + " needs a file name"), 1;
      *opt = argv[++i];
    } else if (page.empty() && !a.empty() && a[0] != '-') {
      page = a;
    } else {
      return std::fprintf(stderr, "%s\n", usage), 1;
    }
  }
  if (page.empty()) return std::fprintf(stderr, "%s\n", usage), 1;
  const fs::path base = fs::current_path();
  if (!fs::is_regular_file(page)) return fail("cannot find page '" + page + "'"), 1;
  std::vector<Step> steps;
  if (!steps_file.empty() && !read_steps(steps_file, base, &steps)) return 1;
  const std::string png_given = png, log_given = log;
  if (!png.empty()) png = (base / png).string();
  if (!log.empty()) log = (base / log).string();
  if (!check_outputs(page, steps_file, steps, png, log)) return 1;

  wnd::HeadlessBackend b;
  HostRuntime rt = PeekRuntime(false);
  std::string not_loaded; /* the first page that did not load */
  rt.load_page = [load = rt.load_page, &not_loaded](const char *path) {
    bool loaded = load(path);
    if (!loaded && not_loaded.empty()) not_loaded = path;
    return loaded;
  };
  if (HostStart(&b, rt) != 0) return fail("cannot start the host"), 1;
  int32_t status = 0;
  bool ok = true, running = run_until_idle(b, &status);
  if (running) {
    b.ChooseMenu(MENU_LOAD_PAGE, (base / page).string());
    running = run_until_idle(b, &status);
  }
  for (size_t i = 0; running && ok && i < steps.size(); i++) ok = run_step(b, steps[i], &status, &running);
  /* The files a page loads are inputs only once it has loaded: a log that
  ** is one of them is refused before the PNG is written. */
  bool log_refused = !log.empty() && of_IsInput(log.c_str()) && of_SayRefused(log_given.c_str(), OF_EINPUT);
  if (log_refused) ok = false;
  if (ok && !png.empty()) ok = write_png(b, png, png_given);
  std::string text = log_text(b);
  if (log.empty())
    std::fwrite(text.data(), 1, text.size(), stdout);
  else if (log_refused || !write_log(log, log_given, text))
    ok = false;
  /* The run ends as a user ends it: File > Exit, whose status the loop
  ** gives back. */
  if (running) {
    b.ChooseMenu(MENU_EXIT);
    while (HostTurn(&status)) {
    }
  }
  HostShutdown();
  if (!not_loaded.empty()) return fail("page '" + not_loaded + "' did not load (the log says why)"), 1;
  return ok ? status : 1;
}
