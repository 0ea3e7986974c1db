// Tool tips of the report pages for browsers that run scripts: a cell's title shown in the
// status line while the pointer rests on it.
function showTip(element) { window.status = element.title || ''; }
function hideTip() { window.status = ''; }
