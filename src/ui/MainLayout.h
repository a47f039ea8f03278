#pragma once

// The layout rule of the main window, run on every resize. The rule is written
// in twips; the controls take whole pixels, so each step converts its result to
// pixels at the screen's logical DPI and the next step works on the size the
// control really took. A step whose value a control refuses (a negative size,
// when the window is minimised or made very small) is skipped and leaves the
// control as it was.
struct MainLayoutInput
{
    double dpi = 96;
    // Sizes in pixels. The window's size is its outer size.
    int windowWidth = 0;
    int windowHeight = 0;
    int profileListWidth = 0;
    int profileListTop = 0;
    int profileListHeight = 0;
    int listView1Width = 0;
    int listView1Height = 0;
    int listView2Width = 0;
    int listView2Height = 0;
    int statusBarHeight = 0;
    int toolbarHeight = 0;
    int label2Height = 0;
    int label5Height = 0;
    int progressBarWidth = 0;
};

struct MainLayoutResult
{
    // Pixels.
    int listView1Width = 0;
    int listView2Width = 0;
    int profileListHeight = 0;
    int listView1Height = 0;
    int listView1Top = 0;
    int label5Top = 0;
    int listView2Height = 0;
    int listView2Top = 0;
    int progressBarWidth = 0;
    // Twips: the widths the result lists' columns are computed from.
    double listView1WidthTwips = 0;
    double listView2WidthTwips = 0;
};

MainLayoutResult ComputeMainLayout(const MainLayoutInput& in);

// Column widths in twips of a result list of width w: "Name" w / 4.5, "Source"
// and "Target" w * 1.5 / 8, "Status" w / 9, "Last Modified" w / 6, "size(KB)"
// w / 9. The seventh column ("CopyOrNot") is not the rule's: -1.
double ResultColumnWidth(int column, double listWidthTwips);
