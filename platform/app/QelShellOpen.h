// Opening an address or a document with the desktop's own program for it (the shell's "open"
// verb), as a replaceable service. The GTK back end hands it to the desktop's default handler;
// without one (headless runs, tests) nothing is started: the request is logged.
#pragma once

struct QelWindow;

struct QelShellOpenEnv {
  const char* name;
  // target is CP932; returns 1 when a program was started for it.
  int (*open)(QelWindow* owner, const char* target);
};

extern const QelShellOpenEnv qelHeadlessShellOpenEnv;
extern const QelShellOpenEnv* gsQelShellOpenEnv;

// Opens `target` (an address such as "https://..." or a file name); 0 when nothing was started,
// after a log message. An empty or missing target is refused.
int qelShellOpen(QelWindow* owner, const char* target);
