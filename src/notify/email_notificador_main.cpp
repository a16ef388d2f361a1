// email-notificador: e-mails the first client's payers their issued boletos.
#include "notify/email_notificador.h"
#include "notify/notificador.h"

int main(int argc, char** argv) {
    using namespace tervane::notify;
    return notificador::principal(email_notif::email_notificador, argc, argv);
}
