// tervane-lembretes: the reminder run from a command line.
#include "notify/notificador.h"
#include "reminders/processar.h"

int main(int argc, char** argv) {
    using namespace tervane;
    return notify::notificador::principal(reminders::main_lembretes, argc, argv);
}
