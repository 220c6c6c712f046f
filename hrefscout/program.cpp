// Starts Hrefscout: the units initialise, the title is set, the main window is created, and the
// message loop runs until the main window closes.
#include "Application.h"
#include "UURLstat.h"
#include "main.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    InitializeUURLstat();
    Application->SetTitle(QStringLiteral("Hrefscout"));
    auto* form = new TForm1();
    Application->SetMainForm(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
