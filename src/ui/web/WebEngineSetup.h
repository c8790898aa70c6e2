#pragma once
// What the embedded browser engine needs before the application object
// exists.
namespace phoneloc::ui {

// Chromium refuses to run its sandbox as root and would end the program at
// the first web view: only then is the sandbox switched off. A normal
// user's run keeps it. Call before the QApplication is created.
void PrepareWebEngine();

}  // namespace phoneloc::ui
