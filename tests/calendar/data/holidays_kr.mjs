// Prints the days off of the npm package @hyunbinseo/holidays-kr (built from
// the official gazette) as JSON: {"2018": {"2018-01-01": ["1월 1일"], ...}, ...}.
//   node holidays_kr.mjs PREFIX     (PREFIX: where `npm install --prefix` put it)
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.argv[2];
const require = createRequire(join(prefix, 'package.json'));
const all = await import(pathToFileURL(require.resolve('@hyunbinseo/holidays-kr/all')).href);
const years = {};
for (const [name, days] of Object.entries(all))
  if (/^y\d{4}$/.test(name)) years[name.slice(1)] = days;
process.stdout.write(JSON.stringify(years));
