// The Windows entry of a program built on the class library. Linked as an object
// of its own: the run-time library asks for WinMain only after the libraries were
// searched.
#include "App.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    return AfxWinMain(instance, previous, commandLine, show);
}
