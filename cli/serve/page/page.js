// The page of `orucnv serve`: gathers a sound and the options of `orucnv convert` as the words
// a user would type, sends them to the server, and shows what the tool answered.
'use strict';

// Short descriptions of the thirteen texts, in slot order.
const TEXTS = [
  ['VN', 'Version of the contents'],
  ['CN', 'Name of the contents'],
  ['CA', 'Contents author'],
  ['ST', 'Title'],
  ['AN', 'Artist'],
  ['WW', 'Words written by'],
  ['SW', 'Music written by'],
  ['AW', 'Arranged by'],
  ['CR', 'Copyright'],
  ['GR', 'Group'],
  ['MI', 'Management information'],
  ['CD', 'Date created'],
  ['UD', 'Date updated'],
];

const COMMON_RATES = [4000, 6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000];

// The options of convert the page offers, in the order shown. Each kind makes its control and
// the words it adds to the command line; an option that lands in the tool is one more entry.
//   flag:   a checkbox; `flag` when checked (or, with `invert`, when not)
//   value:  a number field; `flag=VALUE` unless it holds the default
//   choice: a list; each choice carries its own words
function optionTable(facts) {
  return [
    {
      id: 'mode', kind: 'choice', label: 'Encoding',
      help: '4-bit ADPCM holds twice the time in the same bytes; 8-bit PCM sounds cleaner.',
      choices: [['4-bit ADPCM', []], ['8-bit PCM', ['--pcm8']]],
    },
    {
      id: 'rate', kind: 'choice', label: 'Sample rate',
      help: 'Auto takes the sound\'s own rate, brought into what the encoding allows.',
      choices: (form) => rateChoices(facts, form),
    },
    {
      id: 'mono', kind: 'choice', label: 'Channels',
      help: 'Stereo is kept where the encoding and rate allow it.',
      choices: [['As the sound', []], ['Mono', ['--mono']]],
    },
    {
      id: 'gain', kind: 'value', flag: '--gain', label: 'Gain (dB)', initial: '0', step: '0.5',
      min: '-200', max: '200', help: 'Applied before the sound is brought to 16 bits.',
    },
    { id: 'normalize', kind: 'flag', flag: '--normalize', label: 'Normalize (peak to -1 dBFS)' },
    {
      id: 'dither', kind: 'flag', flag: '--no-dither', invert: true, initial: true,
      label: 'Dither when reducing to 16 bits',
    },
    {
      id: 'as-is', kind: 'flag', flag: '--as-is',
      label: 'As is: hand the file over unchanged, without preparation',
    },
    {
      id: 'code-type', kind: 'value', type: 'text', flag: '--code-type', label: 'Code type',
      initial: '0', help: '0 to 255, decimal or 0x hex; 0x23 stores the texts as UTF-8.',
    },
    {
      id: 'class', kind: 'value', type: 'text', flag: '--class', label: 'Class', initial: '0xF8',
      help: '0 to 255, decimal or 0x hex.',
    },
    {
      id: 'standard-header', kind: 'flag', flag: '--standard-header',
      label: 'Standard header length, for desktop MIDI software (the device expects the default)',
    },
  ];
}

function rateChoices(facts, form) {
  const pcm8 = form.elements.mode && form.elements.mode.value === '1';
  const limits = facts.rates[pcm8 ? 'pcm8' : 'adpcm'];
  const choices = [['Auto', []]];
  for (const rate of COMMON_RATES) {
    const mono = rate >= limits.mono[0] && rate <= limits.mono[1];
    const stereo = rate >= limits.stereo[0] && rate <= limits.stereo[1];
    if (mono || stereo) {
      choices.push([`${rate} Hz${stereo ? '' : ' (mono only)'}`, [`--rate=${rate}`]]);
    }
  }
  return choices;
}

function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value !== undefined && value !== null && value !== false) {
      node.setAttribute(name, value === true ? '' : value);
    }
  }
  for (const child of children) {
    node.append(child);
  }
  return node;
}

function helpFor(option) {
  return option.help ? element('p', { class: 'hint', id: `${option.id}-help` }, option.help) : '';
}

function fillChoices(select, choices) {
  const kept = select.value;
  select.replaceChildren(...choices.map(([label], index) => element('option', { value: String(index) }, label)));
  select.value = [...select.options].some((o) => o.value === kept) ? kept : '0';
}

function makeControl(option, form, facts) {
  const id = `opt-${option.id}`;
  const describedBy = option.help ? `${option.id}-help` : undefined;
  if (option.kind === 'flag') {
    const box = element('input', { type: 'checkbox', id, name: option.id, checked: option.initial });
    return element('div', { class: 'option flag' }, box, element('label', { for: id }, option.label), helpFor(option));
  }
  if (option.kind === 'value') {
    const field = element('input', {
      type: option.type || 'number', id, name: option.id, value: option.initial,
      step: option.type ? undefined : option.step || '1', min: option.min, max: option.max,
      'aria-describedby': describedBy, autocomplete: 'off', spellcheck: 'false',
    });
    return element('div', { class: 'option' }, element('label', { for: id }, option.label), field, helpFor(option));
  }
  const select = element('select', { id, name: option.id, 'aria-describedby': describedBy });
  const choices = typeof option.choices === 'function' ? () => option.choices(form) : () => option.choices;
  fillChoices(select, choices());
  option.refresh = () => fillChoices(select, choices());
  return element('div', { class: 'option' }, element('label', { for: id }, option.label), select, helpFor(option));
}

function optionWords(options, form) {
  const words = [];
  for (const option of options) {
    const control = form.elements[option.id];
    if (option.kind === 'flag') {
      if (control.checked !== Boolean(option.invert)) {
        words.push(option.flag);
      }
    } else if (option.kind === 'value') {
      const value = control.value.trim();
      if (value !== '' && value !== option.initial) {
        words.push(`${option.flag}=${value}`);
      }
    } else {
      const choices = typeof option.choices === 'function' ? option.choices(form) : option.choices;
      const chosen = choices[Number(control.value)] || choices[0];
      words.push(...chosen[1]);
    }
  }
  return words;
}

function textWords(form) {
  const words = [];
  for (const [tag] of TEXTS) {
    const value = form.elements[`text-${tag}`].value;
    if (value !== '') {
      words.push(`--tag=${tag}=${value}`);
    }
  }
  return words;
}

function makeTexts(container) {
  for (const [tag, description] of TEXTS) {
    const id = `text-${tag}`;
    container.append(element('div', { class: 'text' },
      element('label', { for: id }, element('span', { class: 'tag' }, tag), ` ${description}`),
      element('input', { type: 'text', id, name: id, autocomplete: 'off', spellcheck: 'false' })));
  }
}

function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

function formatSeconds(seconds) {
  const minutes = Math.floor(seconds / 60);
  const rest = (seconds - minutes * 60).toFixed(3).padStart(6, '0');
  return minutes > 0 ? `${minutes}:${rest} (${seconds.toFixed(3)} s)` : `${seconds.toFixed(3)} s`;
}

class Page {
  constructor(facts) {
    this.token = document.querySelector('meta[name="orucnv-token"]').content;
    this.form = document.getElementById('form');
    this.file = null;
    this.urls = [];
    this.options = optionTable(facts);
    const container = document.getElementById('options');
    for (const option of this.options) {
      container.append(makeControl(option, this.form, facts));
    }
    this.form.elements.mode.addEventListener('change', () => this.refreshChoices());
    makeTexts(document.getElementById('texts'));
    this.soundInput = document.getElementById('sound');
    this.soundInput.addEventListener('change', () => this.choose(this.soundInput.files[0] || null));
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.convert();
    });
    this.acceptDrops();
  }

  refreshChoices() {
    for (const option of this.options) {
      if (option.refresh) {
        option.refresh();
      }
    }
  }

  acceptDrops() {
    const drop = document.getElementById('drop');
    let depth = 0;
    document.addEventListener('dragenter', (event) => {
      event.preventDefault();
      depth += 1;
      drop.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) {
        drop.classList.remove('dragging');
      }
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      drop.classList.remove('dragging');
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0) {
        // The picker shows the dropped sound too, so the page says one thing.
        const one = new DataTransfer();
        one.items.add(files[0]);
        this.soundInput.files = one.files;
        this.choose(files[0]);
      }
    });
  }

  choose(file) {
    this.file = file;
    document.getElementById('chosen').textContent =
      file ? `${file.name} (${file.size.toLocaleString('en')} bytes)` : 'No sound chosen.';
  }

  words() {
    return [...optionWords(this.options, this.form), ...textWords(this.form)];
  }

  clearResult() {
    for (const url of this.urls) {
      URL.revokeObjectURL(url);
    }
    this.urls = [];
    document.getElementById('messages').replaceChildren();
    document.getElementById('outcome').hidden = true;
    const download = document.getElementById('download');
    download.removeAttribute('href');
  }

  status(text, kind) {
    const status = document.getElementById('status');
    status.textContent = text;
    status.className = `status ${kind || ''}`;
  }

  async convert() {
    if (!this.file) {
      this.status('Choose a sound first.', 'error');
      this.soundInput.focus();
      return;
    }
    this.clearResult();
    const button = document.getElementById('convert');
    button.setAttribute('aria-busy', 'true');
    this.status(`Converting ${this.file.name}…`, 'busy');
    const body = new FormData();
    body.append('sound', this.file, this.file.name);
    for (const word of this.words()) {
      body.append('word', word);
    }
    try {
      const response = await fetch('/api/convert', {
        method: 'POST', body, headers: { 'X-Orucnv-Token': this.token }, credentials: 'omit',
      });
      if (!response.ok) {
        throw new Error(`the server answered ${response.status}: ${(await response.text()).trim()}`);
      }
      this.show(await response.json());
    } catch (error) {
      this.status(`The conversion did not run: ${error.message}`, 'error');
    } finally {
      this.reveal();
      button.removeAttribute('aria-busy');
    }
  }

  blobUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    this.urls.push(url);
    return url;
  }

  show(result) {
    const list = document.getElementById('messages');
    for (const message of result.messages) {
      list.append(element('li', { class: message.kind }, message.text));
    }
    if (!result.ok) {
      this.status('The sound was not converted.', 'error');
      return;
    }
    this.status(`Converted into ${result.name}.`, 'done');
    this.showSummary(result);
    const download = document.getElementById('download');
    download.href = this.blobUrl(base64Bytes(result.file), 'audio/midi');
    download.download = result.name;
    download.textContent = `Download ${result.name}`;
    const player = document.getElementById('player');
    const plot = document.getElementById('plot');
    player.hidden = !result.rendition;
    if (result.rendition) {
      player.src = this.blobUrl(base64Bytes(result.rendition), 'audio/wav');
    }
    plot.hidden = !result.plot;
    if (result.plot) {
      plot.src = this.blobUrl(result.plot, 'image/svg+xml');
    }
    document.getElementById('inspect').textContent = result.inspect.join('\n');
    document.getElementById('outcome').hidden = false;
  }

  // The answer is where the eyes and the keyboard go next (on a phone it is far below).
  reveal() {
    const status = document.getElementById('status');
    status.focus({ preventScroll: true });
    document.getElementById('result').scrollIntoView({ block: 'start' });
  }

  showSummary(result) {
    const s = result.summary;
    const rows = [['File', `${s.bytes.toLocaleString('en')} bytes`]];
    if (s.rate !== undefined) {
      rows.push(['Stream', `${s.encoding}, ${s.channels === 2 ? 'stereo' : 'mono'}, ${s.rate} Hz`]);
      rows.push(['Duration', formatSeconds(s.seconds)]);
      rows.push(['Stream data', `${s.streamBytes.toLocaleString('en')} bytes in ${s.blocks} block${s.blocks === 1 ? '' : 's'}`]);
    }
    if (result.snr !== undefined) {
      rows.push(['SNR', result.snr]);
    }
    const warnings = result.messages.filter((m) => m.kind === 'warning').length;
    rows.push(['Warnings', warnings === 0 ? 'none' : String(warnings)]);
    document.getElementById('summary').replaceChildren(
      ...rows.flatMap(([name, value]) => [element('dt', {}, name), element('dd', {}, value)]));
  }
}

async function start() {
  try {
    const response = await fetch('/api/facts', { credentials: 'omit' });
    window.orucnvPage = new Page(await response.json());
    document.body.dataset.ready = 'true';
  } catch (error) {
    document.getElementById('status').textContent = `The page cannot start: ${error.message}`;
  }
}

start();
