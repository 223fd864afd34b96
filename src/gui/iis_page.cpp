// iis_page.cpp: the wizard's last page, which sets up the product's IIS applications.
#include "main_application.h"

#include "pack.h"

void MainApplication::initIISGeneratorWindow()
{
    createNavigationBar([this] { backInIISGeneratorWindow(); }, QStringLiteral("Finish"),
                        [this] { closeWindow(root); });
}

// Must tolerate members that a failed show operation did not build yet (null) and frames that are not packed.
void MainApplication::forgetIISGeneratorWindow()
{
    pack::packForget(fr_navigate);
}

void MainApplication::backInIISGeneratorWindow()
{
    switchPage(Page::Parameter);
}
