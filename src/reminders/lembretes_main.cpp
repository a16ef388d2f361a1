// tervane-lembretes: the reminder run from a command line.
#include "agent/config/paths.h"
#include "avisos/avisos.h"
#include "notify/notificador.h"
#include "reminders/processar.h"

int main(int argc, char** argv) {
    using namespace tervane;
    // The reminders it sends count in the owner's day.
    avisos::guardar_fatos(config::data_dir());
    return notify::notificador::principal(reminders::main_lembretes, argc, argv);
}
