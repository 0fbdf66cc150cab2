/*
 * Starts Qt, runs the fetcher's window to its end and exits with ExitInstance's code.
 */
#include "CodecFetcherApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CodecFetcher"));
    CCodecFetcherApp fetcher;
    fetcher.InitInstance();
    return fetcher.ExitInstance();
}
