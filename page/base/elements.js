// The page's elements by id, taken once when the page starts: every module reads them from here;
// and the one small builder of new ones that lists and views make their rows with.

const ELEMENT_IDS = [
  'envCheckButton',
  'loadConfigInput',
  'overviewHelpButton',
  'overviewHelpDialog',
  'runtimeStatus',
  'actionStatus',
  'envCheckDetails',
  'envCheckClearStatus',
  'fullSmokeTestButton',
  'envCheckOutput',
  'tokenInput',
  'accountStatus',
  'userIdInput',
  'userIdCheck',
  'addFriendCodeDetails',
  'addFriendCodeHelp',
  'trialLine',
  'trialLineText',
  'endTrialButton',
  'chatBarTextInput',
  'templateSelect',
  'previewImageSelect',
  'templatePreview',
  'templatePreviewFrame',
  'phoneViewButton',
  'actionScopeSelect',
  'actionList',
  'imageList',
  'validateButton',
  'registerButton',
  'downloadIdsButton',
  'idsExportHint',
  'logOutput',
  'downloadBodiesButton',
  'troubleHelpButton',
  'troubleHelpDialog',
  'loadMenusButton',
  'deleteMenusButton',
  'menuList',
  'saveConfigButton',
  'pictureMakerButton',
];

export const els = Object.fromEntries(ELEMENT_IDS.map((id) => [id, document.getElementById(id)]));

export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
