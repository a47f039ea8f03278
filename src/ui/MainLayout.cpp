#include "ui/MainLayout.h"

#include <cmath>

namespace {

class Steps
{
public:
    explicit Steps(double dpi) : m_dpi(dpi) {}

    double twips(int pixels) const { return pixels * 1440.0 / m_dpi; }

    // The pixels a control takes for a size in twips; a negative size is
    // refused and the control keeps current.
    int take(double wantedTwips, int current) const
    {
        if (!(wantedTwips >= 0))
            return current;
        return static_cast<int>(std::lround(wantedTwips * m_dpi / 1440.0));
    }

private:
    double m_dpi;
};

} // namespace

MainLayoutResult ComputeMainLayout(const MainLayoutInput& in)
{
    const Steps s(in.dpi > 0 ? in.dpi : 96);
    MainLayoutResult out;
    // 1 and 2: the lower list is 50 twips narrower than the upper one.
    out.listView1Width =
        s.take(s.twips(in.windowWidth) - s.twips(in.profileListWidth) - 50, in.listView1Width);
    out.listView2Width = s.take(s.twips(out.listView1Width) - 50, in.listView2Width);
    // 3 and 4.
    out.profileListHeight =
        s.take(s.twips(in.windowHeight) -
                   (s.twips(in.statusBarHeight) + 2.7 * s.twips(in.toolbarHeight) + s.twips(in.label2Height)),
               in.profileListHeight);
    out.listView1Height =
        s.take((s.twips(out.profileListHeight) - s.twips(in.label5Height)) / 2, in.listView1Height);
    // 5 to 8: the two lists and Label5 between them fill the height of ProfileList.
    out.listView1Top = in.profileListTop;
    out.label5Top = out.listView1Top + out.listView1Height;
    out.listView2Height = out.listView1Height;
    out.listView2Top = out.label5Top + in.label5Height;
    // 9 is the columns' (ResultColumnWidth), from each list's own width.
    out.listView1WidthTwips = s.twips(out.listView1Width);
    out.listView2WidthTwips = s.twips(out.listView2Width);
    // 10.
    out.progressBarWidth = s.take(0.36 * s.twips(in.windowWidth), in.progressBarWidth);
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
