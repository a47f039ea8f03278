#include "ui/MainLayout.h"

namespace {

// A size the controls refuse: the step is skipped.
double acceptedSize(double wanted, double current)
{
    return wanted < 0 ? current : wanted;
}

}  // namespace

MainLayoutResult ComputeMainLayout(const MainLayoutInput& in)
{
    MainLayoutResult out;
    out.listView1Width = acceptedSize(in.windowWidth - in.profileListWidth - 50, in.listView1Width);
    out.listView2Width = acceptedSize(out.listView1Width - 50, in.listView2Width);
    out.profileListHeight = acceptedSize(
        in.windowHeight - (in.statusBarHeight + 2.7 * in.toolbarHeight + in.label2Height),
        in.profileListHeight);
    out.listView1Height = acceptedSize((out.profileListHeight - in.label5Height) / 2,
                                       in.listView1Height);
    out.listView1Top = in.profileListTop;
    out.label5Top = out.listView1Top + out.listView1Height;
    out.listView2Height = out.listView1Height;
    out.listView2Top = out.label5Top + in.label5Height;
    out.progressBarWidth = acceptedSize(0.36 * in.windowWidth, in.progressBarWidth);
    return out;
}

double ResultColumnWidth(int column, double w)
{
    switch (column) {
    case 1: return w / 4.5;
    case 2:
    case 3: return w * 1.5 / 8;
    case 4: return w / 9;
    case 5: return w / 6;
    case 6: return w / 9;
    default: return -1;
    }
}
