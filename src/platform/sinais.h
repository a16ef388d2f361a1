#pragma once
// Stop requests. Linux: SIGTERM and SIGINT end the process (status 128 + signal) even once
// the Firebird client has put its own handlers in place, since it calls the previous
// handler after shutting its connections down. Windows: nothing to do; the service host
// ends the process itself.
namespace tervane::platform {

// Call before loading a library that traps stop signals; later calls do nothing.
void terminar_ao_sinal();

}  // namespace tervane::platform
