/*
 * Holds four fixed Markdown texts that bench_markdown.cpp measures, singly and joined in its
 * typical messages and in rotation in its long documents. They are inline constants, so several
 * sources can include the header and still share one definition. The raw strings keep backslashes
 * and quotes as written, and their "md" delimiter is needed because a plain raw string would end
 * at the first closing parenthesis followed by a quote, as in "(sem nome)" in the Python answer.
 * Each text ends with a newline, which the joins rely on. Any edit changes the input sizes, so
 * figures from before and after it cannot be compared.
 */
#pragma once

// Answers an assistant really gives: Brazilian Portuguese with headings, lists, code, links and
// emphasis, from 2 to 8 KB.
namespace Answers {

// Exercises a numbered list that is broken by a code block after item 3 and goes on at item 4,
// four fenced blocks with and without a language, a quote that opens in bold, and links inside
// list items. The cron line and the timer's calendar are full of asterisks, but they stand in
// fences, whose bodies renderAnswer only measures and does not pass to the inline renderer. This
// text opens the first, fourth and fifth typical messages and each generated document.
inline const char* const backup = R"md(Claro! Vou te mostrar como **fazer backup automático** da sua pasta de documentos usando o `rsync` e o agendador do sistema — é simples e não precisa de nenhum programa extra.

## O que você vai precisar

- Um disco externo ou uma pasta de rede montada (por exemplo, `/media/ana/Backup`)
- O `rsync`, que já vem instalado na maioria das distribuições
- Uns *cinco minutos* para configurar tudo

## Passo a passo

1. Conecte o disco externo e confira onde ele foi montado com `lsblk` ou `df -h`.
2. Crie a pasta de destino: `mkdir -p /media/ana/Backup/documentos`.
3. Teste a cópia manualmente antes de agendar:

```bash
rsync -av --delete ~/Documentos/ /media/ana/Backup/documentos/
```

4. Se a saída listar os arquivos sem erros, agende a execução diária.

> **Atenção:** a opção `--delete` apaga no destino os arquivos que você apagou na origem. Se quiser manter tudo, remova essa opção.

### Agendando com o cron

Abra o editor do cron com `crontab -e` e adicione a linha abaixo para rodar todo dia às 20h:

```
0 20 * * * rsync -a --delete /home/ana/Documentos/ /media/ana/Backup/documentos/ >> /home/ana/.backup.log 2>&1
```

O registro em `~/.backup.log` ajuda a descobrir o que deu errado caso algum dia o backup falhe — por exemplo, quando o disco não estiver conectado.

### Alternativa com systemd

Se preferir o *systemd*, crie um serviço e um timer:

```ini
[Unit]
Description=Backup dos documentos

[Service]
Type=oneshot
ExecStart=/usr/bin/rsync -a --delete %h/Documentos/ /media/ana/Backup/documentos/
```

```ini
[Timer]
OnCalendar=*-*-* 20:00:00
Persistent=true

[Install]
WantedBy=timers.target
```

Depois ative com `systemctl --user enable --now backup.timer`. A vantagem do `Persistent=true` é que, se o computador estiver desligado às 20h, o backup roda assim que ele ligar.

## Dicas finais

- Verifique o backup de vez em quando: **um backup que nunca foi testado não é um backup**.
- Para guardar versões antigas, veja o [rsnapshot](https://rsnapshot.org) ou o [Borg](https://www.borgbackup.org/), que deduplicam os dados.
- Quer criptografar o disco? O guia do [Arch Wiki sobre dm-crypt](https://wiki.archlinux.org/title/Dm-crypt) é excelente, mesmo para quem usa outras distribuições.

Se quiser, posso configurar isso agora para você — é só me dizer em qual disco salvar.
)md";

// The heaviest in code: three Python blocks, and prose crowded with short code spans, some of them
// next to bold text. Spans such as the one with [:200] hold brackets that must stay literal and
// not open a link, and the names with underscores must not start emphasis. Inside a fence, 2 **
// tentativa has a double asterisk that is no bold marker. It also has a numbered list with code
// and emphasis in its items, and a quote holding both a link and code spans.
inline const char* const python = R"md(Boa pergunta! O erro `KeyError: 'data'` acontece porque o dicionário retornado pela API **nem sempre** tem a chave `data`: quando a requisição falha, o servidor devolve algo como `{"erro": "limite excedido"}`.

## Por que isso acontece

Você está fazendo assim:

```python
resposta = requests.get(url, timeout=10).json()
for item in resposta["data"]:
    print(item["nome"])
```

Se o servidor responder com erro (código *429* ou *500*), o JSON não terá `data` e o Python levanta a exceção na segunda linha.

## Como corrigir

Verifique o **código de status** antes de ler o corpo, e use `.get()` com um valor padrão:

```python
import requests

def listar_nomes(url: str) -> list[str]:
    resposta = requests.get(url, timeout=10)
    if resposta.status_code != 200:
        raise RuntimeError(f"API respondeu {resposta.status_code}: {resposta.text[:200]}")
    dados = resposta.json()
    return [item.get("nome", "(sem nome)") for item in dados.get("data", [])]
```

Algumas observações sobre esse código:

1. O `timeout=10` evita que o programa fique travado para sempre se a rede cair.
2. `resposta.text[:200]` mostra só o começo da mensagem — útil para depurar sem poluir o log.
3. A *list comprehension* com `.get()` não quebra se algum item vier sem `nome`.

### Tratando o limite de requisições

Se o erro for **429 Too Many Requests**, o ideal é esperar e tentar de novo. O cabeçalho `Retry-After` diz quantos segundos aguardar:

```python
import time

for tentativa in range(5):
    resposta = requests.get(url, timeout=10)
    if resposta.status_code != 429:
        break
    espera = int(resposta.headers.get("Retry-After", 2 ** tentativa))
    time.sleep(espera)
```

> Dica: a biblioteca [tenacity](https://tenacity.readthedocs.io/) faz esse tipo de repetição com poucas linhas, e o `urllib3` tem a classe `Retry` que pode ser montada direto na sessão do `requests`.

## Resumo

- **Nunca** assuma que a chave existe em dados vindos de fora.
- Confira `status_code` (ou use `resposta.raise_for_status()`).
- Trate o **429** com espera exponencial.

Quer que eu aplique essa correção no arquivo `coletor.py` que está aberto no editor?
)md";

// The only one of the four with a level-one heading, a thematic break and a table, and the only
// one with no code at all. The blank line before the three dashes matters: in CommonMark, dashes
// directly under a paragraph turn it into a heading instead of drawing a rule. Tables are not part
// of CommonMark either, so cmark renders the rows with pipes as paragraph text. The prose is dense
// with bold, accents, long dashes and euro signs, which take two or three bytes each in UTF-8.
inline const char* const trip = R"md(# Roteiro de 5 dias em Lisboa

Montei um roteiro *equilibrado* entre pontos turísticos, comida boa e tempo livre. Os horários são sugestões — ajuste conforme o seu ritmo.

## Dia 1 — Baixa e Chiado

- **Manhã:** Praça do Comércio e Rua Augusta; suba no Arco da Rua Augusta para ver o rio Tejo.
- **Almoço:** bacalhau à Brás em alguma tasca da Rua dos Correeiros.
- **Tarde:** Elevador de Santa Justa (compre o bilhete do *Viva Viagem* para economizar) e caminhada até o Chiado.
- **Noite:** jantar no Bairro Alto; evite as mesas na rua se estiver ventando.

## Dia 2 — Belém

1. Mosteiro dos Jerónimos (chegue antes das 10h — a fila cresce rápido).
2. Pastéis de Belém: **peça para viagem** se a fila do salão estiver grande.
3. Torre de Belém e Padrão dos Descobrimentos.
4. No fim da tarde, MAAT e o pôr do sol na beira do rio.

> O bilhete combinado Jerónimos + Torre custa cerca de €12 e vale a pena. Confira os dias de fechamento no [site oficial](https://www.patrimoniocultural.gov.pt/).

## Dia 3 — Sintra

Pegue o trem na estação do Rossio (cerca de 40 minutos). Em Sintra:

- Palácio da Pena — compre o ingresso *online*, com horário marcado;
- Quinta da Regaleira, com o famoso **Poço Iniciático**;
- travesseiros da Piriquita para o lanche.

## Dia 4 — Alfama e Mouraria

- Castelo de São Jorge pela manhã;
- almoço com sardinhas grelhadas (em junho, época dos Santos Populares, há festa em todo canto);
- à noite, **fado** em uma casa pequena de Alfama — reserve com antecedência.

## Dia 5 — Livre

Use o último dia para o que mais gostou, ou faça um bate-volta até Cascais de trem (linha de Cascais, saída do Cais do Sodré).

---

### Orçamento estimado (por pessoa)

| item | valor |
|---|---|
| hospedagem (5 noites) | €400 |
| transporte | €40 |
| alimentação | €150 |

Se quiser, eu crio os eventos na sua **agenda** com os horários sugeridos e deixo os links dos ingressos em cada um.
)md";

// The shortest text: by the sizes noted in typical(), 6.0 KB less 2.3 and 2.2 leaves about 1.5. It
// mixes two shell blocks with list items that begin with a code span. Several spans hold an
// asterisk, as in the file patterns, or quotes and a dollar sign, so a renderer that looked for
// emphasis before code would pair the wrong markers. It closes the third, fourth and fifth typical
// messages.
inline const char* const shell = R"md(Encontrei o problema: o script falha porque o nome do arquivo tem **espaços**, e a variável está sem aspas.

Na linha 12 do `organizar.sh` você tem:

```bash
for f in $(ls ~/Downloads/*.pdf); do
  mv $f ~/Documentos/PDFs/
done
```

O `$(ls ...)` quebra os nomes nos espaços, então `Relatório anual 2024.pdf` vira três "arquivos" diferentes — `Relatório`, `anual` e `2024.pdf` — e nenhum deles existe.

## Versão corrigida

```bash
#!/usr/bin/env bash
set -euo pipefail

destino="$HOME/Documentos/PDFs"
mkdir -p "$destino"

shopt -s nullglob
for f in "$HOME"/Downloads/*.pdf; do
  mv -n -- "$f" "$destino/"
done
```

O que mudou:

- o *glob* direto no `for` preserva os nomes com espaços;
- `"$f"` entre aspas impede a divisão das palavras;
- `mv -n` **não sobrescreve** um arquivo que já exista no destino;
- `--` protege contra nomes que começam com hífen, como `-rascunho.pdf`;
- `nullglob` faz o laço não rodar quando não há PDFs (sem ele, o `for` recebe o padrão literal `*.pdf`).

> Regra de ouro do shell: **sempre** coloque variáveis entre aspas, a não ser que você queira explicitamente a divisão em palavras.

Para verificar scripts assim automaticamente, instale o [ShellCheck](https://www.shellcheck.net/) — ele aponta exatamente esse tipo de erro (`SC2045` e `SC2086`).

Já rodei a versão corrigida e os 14 PDFs foram movidos. Quer que eu agende o script para rodar toda segunda-feira?
)md";

} // namespace Answers
