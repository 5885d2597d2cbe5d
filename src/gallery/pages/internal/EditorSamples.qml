import QtQuick

// Realistic files for the code editor pages.
QtObject {
    readonly property string python: [
        "#!/usr/bin/env python3",
        "# Resumo das vendas do mês, por região.",
        "import csv",
        "from pathlib import Path",
        "",
        "LIMITE = 1_000.50",
        "",
        "def resumo(caminho: Path) -> dict:",
        "    \"\"\"Soma as vendas de cada região.\"\"\"",
        "    totais = {}",
        "    with caminho.open(encoding='utf-8') as f:",
        "        for linha in csv.DictReader(f):",
        "            regiao = linha[\"região\"] or 'sem região'",
        "            totais[regiao] = totais.get(regiao, 0) + float(linha['valor'])",
        "    return totais",
        "",
        "if __name__ == \"__main__\":",
        "    for regiao, total in resumo(Path(\"vendas.csv\")).items():",
        "        print(f\"{regiao}: {total:.2f}\")  # relatório",
        "    print(\"fim\")",
        "",
        "# fim do arquivo"
    ].join("\n")

    readonly property string typescript: [
        "import { readFile } from \"node:fs/promises\";",
        "",
        "// Lê a configuração e devolve as portas em uso.",
        "export interface Config {",
        "  name: string;",
        "  ports: number[];",
        "}",
        "",
        "export async function load(path: string): Promise<Config> {",
        "  const text = await readFile(path, \"utf8\");",
        "  const config = JSON.parse(text) as Config;",
        "  if (config.ports.length === 0) {",
        "    throw new Error(`sem portas em ${path}`);",
        "  }",
        "  // Portas abaixo de 1024 exigem privilégios de administrador e ficam de fora da lista final devolvida.",
        "  return { ...config, ports: config.ports.filter((p) => p > 1024) };",
        "  const café = \"naïve 👍🏽 été\"; // cafe\u0301 = 1, ½ + ⅓",
        "}"
    ].join("\n")

    readonly property string shellCrLf: [
        "#!/bin/bash",
        "# Copia os relatórios para o servidor",
        "set -e",
        "DESTINO=\"backup@10.0.0.5:/srv/relatorios\"",
        "for f in relatorios/*.pdf; do",
        "  echo \"enviando $f\"",
        "  scp \"$f\" \"$DESTINO\" || exit 1",
        "done",
        "echo 'pronto' # fim"
    ].join("\r\n") + "\r\n"
}
