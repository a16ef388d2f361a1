#pragma once
// The console of a program that is built to open no console window of its own (Windows: the
// agent is a graphical program, so the tray agent started at logon shows no console). Linux:
// nothing to do.
namespace tervane::platform {

// For the modes that print: standard output and error go to the console of the process that
// started this one (a command prompt), unless they are already redirected (a file, a pipe, a
// service wrapper). Without such a console nothing changes.
void usar_console_do_pai();

}  // namespace tervane::platform
