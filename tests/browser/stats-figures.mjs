// LINE's statistics reports as the fake bridge answers them, from figures a test gives per menu:
// the same figures every day of any period, a menu LINE withholds, or a refusal of its own.

// stats: {richMenuId: {impression, clicks: [per area of the menu], withheld?, error?}}; menus:
// LINE's objects of the menus, whose areas' bounds the answers name.
export async function answerStats({ page, bridge }, menus, stats) {
  await page.evaluate(
    ([listed, figures]) => {
      window.__statsMenus = Object.fromEntries(listed.map((menu) => [menu.richMenuId, menu]));
      window.__stats = figures;
    },
    [menus, stats],
  );
  // One handler for both reports, run inside the page.
  const answer = ({ richMenuId, from, to }, call) => {
    const summary = call.command === 'get_rich_menu_stats_summary';
    const figures = window.__stats[richMenuId];
    if (figures?.error) throw figures.error;
    if (figures?.withheld) return { richMenuId };
    const day = (text) => Date.UTC(Number(text.slice(0, 4)), Number(text.slice(4, 6)) - 1, Number(text.slice(6)));
    const dates = [];
    for (let time = day(from); time <= day(to); time += 86_400_000) {
      const date = new Date(time);
      dates.push(`${date.getUTCFullYear()}${String(date.getUTCMonth() + 1).padStart(2, '0')}${String(date.getUTCDate()).padStart(2, '0')}`);
    }
    const metric = (count) =>
      summary
        ? { count: count * dates.length, uniqueUsers: count * dates.length }
        : dates.map((date) => ({ date, count, uniqueUsers: count }));
    const menu = window.__statsMenus[richMenuId];
    return {
      richMenuId,
      metricsFrom: from,
      metricsTo: to,
      impression: { metrics: metric(figures.impression) },
      // LINE's own order, not the menu's: the page matches them by bounds.
      clicks: menu.areas.map((area, index) => ({ bounds: area.bounds, metrics: metric(figures.clicks[index]) })).reverse(),
    };
  };
  await bridge.handle('get_rich_menu_stats_summary', answer);
  await bridge.handle('get_rich_menu_stats_daily', answer);
}
