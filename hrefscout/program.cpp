// Starts Hrefscout: the units initialise, the title is set, the main window is created, and the
// message loop runs until the main window closes.
#include "Application.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "about.h"
#include "main.h"
#include "openbrowser3.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    InitializeUURLstat();
    InitializeOpenbrowser3();
    Application->SetTitle(QStringLiteral("Hrefscout"));
    auto* form = new TForm1();
    Application->SetMainForm(form);
    AboutBox = new TAboutBox(form);
    configForm = new TconfigForm(form);  // loads the settings; lives as long as the main window
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
